#include "core/diagnostics/diagnostic_log.h"

#include <ctime>

#include "core/io/file_io.h"

namespace tavro::diagnostics {
namespace {

std::string local_timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  const std::size_t size = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, size);
}

}  // namespace

tl::expected<std::filesystem::path, std::string> diagnostic_log_path(
    const platform::Folders& folders) {
  auto dir = folders.app_log_dir();
  if (!dir) return tl::unexpected(dir.error());
  return *dir / "logs" / "tavro.log";
}

tl::expected<void, std::string> append_diagnostic_line(const platform::Folders& folders,
                                                       std::string_view message) {
  return append_diagnostic_lines(folders, std::span(&message, 1));
}

tl::expected<void, std::string> append_diagnostic_lines(
    const platform::Folders& folders, std::span<const std::string_view> messages) {
  auto path = diagnostic_log_path(folders);
  if (!path) return tl::unexpected(path.error());
  // The log holds what the user did: its folders are the user's alone.
  for (const auto& folder : {path->parent_path().parent_path(), path->parent_path()}) {
    if (auto made = io::make_private_folder(folder); !made) return io::with_error_text(made);
  }

  // One write of all the lines keeps them whole and together among concurrent writers.
  const std::string stamp = local_timestamp();
  std::string lines;
  for (const std::string_view message : messages) {
    lines.append(stamp).append(" | ").append(message).push_back('\n');
  }
  return io::with_error_text(io::write_file(*path, lines, io::WriteMode::kAppend));
}

}  // namespace tavro::diagnostics
