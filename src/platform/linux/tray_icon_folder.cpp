#include "platform/linux/tray_icon_folder.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro::linux_backend {
namespace {

constexpr int kImageCount = 10;
constexpr std::size_t kPathCapacity = 4096;

// What the SIGTERM handler and the exit hook delete. Plain arrays, filled before the handler is
// armed, because a signal handler may only call async-signal-safe functions such as unlink.
char g_files[kImageCount][kPathCapacity];
char g_folder[kPathCapacity];
std::atomic<bool> g_armed{false};
struct sigaction g_previous_sigterm;

void delete_registered_files() {
  if (!g_armed.exchange(false)) return;
  for (const auto& file : g_files) {
    if (file[0] != '\0') unlink(file);
  }
  rmdir(g_folder);
}

void on_sigterm(int signal_number) {
  delete_registered_files();
  if (g_previous_sigterm.sa_handler != SIG_DFL && g_previous_sigterm.sa_handler != SIG_IGN &&
      !(g_previous_sigterm.sa_flags & SA_SIGINFO)) {
    g_previous_sigterm.sa_handler(signal_number);
    return;
  }
  // End the way the sender expects: by the signal, with its exit status.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void install_cleanup_hooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(delete_registered_files);
    struct sigaction previous {};
    sigaction(SIGTERM, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) return;  // whoever ignores SIGTERM keeps ignoring it
    g_previous_sigterm = previous;
    struct sigaction action {};
    action.sa_handler = on_sigterm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
  });
}

bool copy_path(char* target, const std::string& path) {
  if (path.size() >= kPathCapacity) return false;
  std::memcpy(target, path.c_str(), path.size() + 1);
  return true;
}

std::string asset_path(platform::TrayImage image) {
  switch (image) {
    case platform::TrayImage::kReady:
      return "/ready.png";
    case platform::TrayImage::kError:
      return "/error.png";
    default:
      return "/working-" +
             std::to_string(static_cast<int>(image) -
                            static_cast<int>(platform::TrayImage::kWorking0)) +
             ".png";
  }
}

std::string take_error(GError* error) {
  std::string message = error ? error->message : "ukendt fejl";
  if (error) g_error_free(error);
  return message;
}

tl::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
  if (mkdir(folder.c_str(), 0700) == 0) return {};
  const int mkdir_errno = errno;
  struct stat info {};
  // An existing folder is reused only when it is a real folder of ours: never follow a link.
  if (mkdir_errno == EEXIST && lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
      info.st_uid == getuid()) {
    return {};
  }
  return tl::unexpected("Kunne ikke oprette mappen " + folder.string() + ": " +
                        std::strerror(mkdir_errno));
}

// The width and height that a PNG's header states, or nothing for bytes that are no PNG: the
// signature is followed by the IHDR chunk, whose data opens with both, as big-endian numbers.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(std::string_view png) {
  constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (png.size() < 24 || png.substr(0, 8) != kSignature || png.substr(12, 4) != "IHDR") {
    return std::nullopt;
  }
  const auto big_endian = [png](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return std::pair(big_endian(16), big_endian(20));
}

tl::expected<void, std::string> write_as_is(const std::string& png,
                                            const std::filesystem::path& file) {
  GError* error = nullptr;
  if (!g_file_set_contents(file.c_str(), png.data(), static_cast<gssize>(png.size()), &error)) {
    return tl::unexpected(take_error(error));
  }
  return {};
}

// Decodes one PNG, scales it to <size> and writes it to <file>.
tl::expected<void, std::string> write_scaled(const std::string& png, int size,
                                             const std::filesystem::path& file) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GError* error = nullptr;
  const bool decoded = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()),
                                               png.size(), &error) &&
                       gdk_pixbuf_loader_close(loader, &error);
  if (!decoded) {
    g_object_unref(loader);
    return tl::unexpected(take_error(error));
  }
  GdkPixbuf* scaled =
      gdk_pixbuf_scale_simple(gdk_pixbuf_loader_get_pixbuf(loader), size, size, GDK_INTERP_HYPER);
  g_object_unref(loader);
  if (!scaled) return tl::unexpected(std::string("ikke nok hukommelse til at skalere billedet"));
  const bool saved = gdk_pixbuf_save(scaled, file.c_str(), "png", &error, nullptr);
  g_object_unref(scaled);
  if (!saved) return tl::unexpected(take_error(error));
  return {};
}

}  // namespace

std::string TrayIconFolder::icon_name(platform::TrayImage image) {
  std::string name = asset_path(image).substr(1);
  return "tavro-tray-" + name.substr(0, name.size() - 4);
}

tl::expected<std::unique_ptr<TrayIconFolder>, std::string> TrayIconFolder::create(
    std::span<const assets::EmbeddedAsset> artwork, const std::string& app_id, int size) {
  const std::filesystem::path folder_path = std::filesystem::path(g_get_user_runtime_dir()) /
                                            (app_id + "-tray-" + std::to_string(getpid()));
  if (auto made = make_private_folder(folder_path); !made) return tl::unexpected(made.error());
  std::unique_ptr<TrayIconFolder> folder(new TrayIconFolder(folder_path));
  if (!copy_path(g_folder, folder_path.string())) {
    return tl::unexpected("Mappenavnet er for langt: " + folder_path.string());
  }
  install_cleanup_hooks();
  for (int i = 0; i < kImageCount; ++i) {
    const auto image = static_cast<platform::TrayImage>(i);
    const std::filesystem::path file = folder_path / (icon_name(image) + ".png");
    copy_path(g_files[i], file.string());
    g_armed = true;
    auto png = assets::serve_asset(artwork, asset_path(image));
    if (!png || png->path != asset_path(image)) {
      return tl::unexpected("Tray-billedet " + asset_path(image) + " mangler");
    }
    // Images already at tray size are written as they are, without decoding them.
    const auto stated = png_size(png->body);
    const bool tray_sized = stated && stated->first == static_cast<std::uint32_t>(size) &&
                            stated->second == static_cast<std::uint32_t>(size);
    if (auto written =
            tray_sized ? write_as_is(png->body, file) : write_scaled(png->body, size, file);
        !written) {
      return tl::unexpected("Kunne ikke forberede tray-billedet " + asset_path(image) + ": " +
                            written.error());
    }
  }
  return folder;
}

void TrayIconFolder::remove() {
  if (removed_) return;
  removed_ = true;
  g_armed = false;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TrayIconFolder::~TrayIconFolder() {
  remove();
}

}  // namespace tavro::linux_backend
