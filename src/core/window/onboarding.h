#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include <tl/expected.hpp>

#include "core/host/app_handle.h"

namespace tavro::window {

inline constexpr char kOnboardingMarkerName[] = "onboarding_complete";
inline constexpr char kOnboardingMarkerContent[] = "completed";

// The marker's full path in the application data folder, or the folder resolver's error.
tl::expected<std::filesystem::path, std::string> onboarding_marker_path(AppHandle& app);

// True when anything at all exists at the marker path; false on every error. Never fails.
bool is_onboarding_complete(AppHandle& app);

// Creates the data folder if needed, writes the marker with its 9 bytes and prints
// "Onboarding completed" on <out>; fails with the resolver's or file system's error text.
tl::expected<void, std::string> complete_onboarding(AppHandle& app, std::ostream& out);

}  // namespace tavro::window
