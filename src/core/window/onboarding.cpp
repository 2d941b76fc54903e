#include "core/window/onboarding.h"

#include <system_error>

#include "core/io/file_io.h"

namespace tavro::window {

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
    if (auto made = io::make_private_folder(path->parent_path()); !made)
      return io::with_error_text(made);
  }
  const auto written = io::write_file(*path, kOnboardingMarkerContent, io::WriteMode::kReplace);
  if (!written) return io::with_error_text(written);
  out << "Onboarding completed\n" << std::flush;
  return {};
}

}  // namespace tavro::window
