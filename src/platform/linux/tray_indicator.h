#pragma once

#include <filesystem>
#include <string>

typedef struct _AppIndicator AppIndicator;  // NOLINT(bugprone-reserved-identifier)

namespace tavro::linux_backend {

// A new indicator <id> that shows the icon <icon_name> from <icon_folder> (a file
// "<icon_name>.png" there). Where no StatusNotifierWatcher runs, its XEmbed icon is made and
// shown once, with its image already set, and only its image changes afterwards.
AppIndicator* new_tray_indicator(const std::string& id, const std::string& icon_name,
                                 const std::filesystem::path& icon_folder);

}  // namespace tavro::linux_backend
