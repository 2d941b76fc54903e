#include "core/window/onboarding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace tavro::window {
namespace {

// The file system's own description of the last failed call.
std::string errno_text(int error) {
  return std::generic_category().message(error);
}

// Creates or truncates <path> and writes <content>; closes it before answering so that a
// failure to flush (a full disk) is reported, not lost.
tl::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                 std::string_view content) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return tl::unexpected(errno_text(errno));
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  const int write_error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) return tl::unexpected(errno_text(write_error));
  if (!closed) return tl::unexpected(errno_text(errno));
  return {};
}

}  // namespace

tl::expected<std::filesystem::path, std::string> onboarding_marker_path(AppHandle& app) {
  auto folder = app.folders.app_data_dir();
  if (!folder) return tl::unexpected(folder.error());
  return *folder / kOnboardingMarkerName;
}

bool is_onboarding_complete(AppHandle& app) {
  const auto path = onboarding_marker_path(app);
  if (!path) return false;
  std::error_code error;
  // status() follows links; a dangling link or an unreadable folder counts as "not complete".
  const auto status = std::filesystem::status(*path, error);
  return !error && std::filesystem::exists(status);
}

tl::expected<void, std::string> complete_onboarding(AppHandle& app, std::ostream& out) {
  const auto path = onboarding_marker_path(app);
  if (!path) return tl::unexpected(path.error());
  if (path->has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path->parent_path(), error);
    if (error) return tl::unexpected(error.message());
  }
  if (auto written = write_whole_file(*path, kOnboardingMarkerContent); !written) return written;
  out << "Onboarding completed\n" << std::flush;
  return {};
}

}  // namespace tavro::window
