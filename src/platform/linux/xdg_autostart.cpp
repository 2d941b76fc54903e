#include "platform/linux/xdg_autostart.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace tavro::linux_backend {
namespace {

constexpr char kLaunchArgument[] = "--autostart";

std::string program_path() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

// One Exec argument, quoted when it holds a reserved character.
std::string quote_argument(const std::string& argument) {
  const std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  if (argument.find_first_of(reserved) == std::string::npos && !argument.empty()) {
    return argument;
  }
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

tl::expected<std::string, std::string> desktop_exec_line(const std::string& program,
                                                         const std::string& argument) {
  if (program.empty() || program.front() != '/') {
    return tl::unexpected("the program's own path is unknown: \"" + program + "\"");
  }
  if (program.find_first_of("\n\r") != std::string::npos) {
    return tl::unexpected(std::string("the program's path holds a line break"));
  }
  const std::string command = quote_argument(program) + " " + quote_argument(argument);
  // The string escapes apply on top of the quoting; '%' would start a field code.
  std::string escaped;
  for (char c : command) {
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '%')
      escaped += "%%";
    else
      escaped += c;
  }
  return escaped;
}

XdgAutostart::XdgAutostart(std::string app_id, std::string product_name)
    : app_id_(std::move(app_id)),
      product_name_(std::move(product_name)),
      program_path_(program_path()) {}

tl::expected<std::filesystem::path, std::string> XdgAutostart::entry_path() const {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config != nullptr && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
      return tl::unexpected(std::string("the home folder is unknown: HOME is not set"));
    }
    base = std::filesystem::path(home) / ".config";
  }
  return base / "autostart" / (app_id_ + ".desktop");
}

tl::expected<bool, std::string> XdgAutostart::is_enabled() {
  auto path = entry_path();
  if (!path) return tl::unexpected(path.error());
  std::ifstream in(*path);
  if (!in) return false;
  // A desktop that hides the entry has turned it off.
  for (std::string line; std::getline(in, line);) {
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

tl::expected<void, std::string> XdgAutostart::enable() {
  auto path = entry_path();
  if (!path) return tl::unexpected(path.error());
  auto exec = desktop_exec_line(program_path_, kLaunchArgument);
  if (!exec) return tl::unexpected(exec.error());
  std::error_code error;
  std::filesystem::create_directories(path->parent_path(), error);
  if (error) return tl::unexpected(error.message());
  // Written beside the entry and renamed over it, so the desktop never reads half an entry.
  const std::filesystem::path partial = path->string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nName=" << product_name_ << "\nExec=" << *exec
        << "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    out.close();
    if (!out) {
      std::filesystem::remove(partial, error);
      return tl::unexpected("could not write " + partial.string());
    }
  }
  std::filesystem::rename(partial, *path, error);
  if (error) return tl::unexpected(error.message());
  return {};
}

tl::expected<void, std::string> XdgAutostart::disable() {
  auto path = entry_path();
  if (!path) return tl::unexpected(path.error());
  std::error_code error;
  std::filesystem::remove(*path, error);
  if (error) return tl::unexpected(error.message());
  return {};
}

}  // namespace tavro::linux_backend
