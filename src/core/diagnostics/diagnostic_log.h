#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/ports/folders.h"

namespace tavro::diagnostics {

// The path of "tavro.log" in the "logs" subfolder of the application's log folder; nothing is
// created.
tl::expected<std::filesystem::path, std::string> diagnostic_log_path(
    const platform::Folders& folders);

// Appends "<local time> | <message>\n" to the diagnostic log, creating its folders and the file
// as needed; answers the system's error text on any failure. No handle outlives the call.
tl::expected<void, std::string> append_diagnostic_line(const platform::Folders& folders,
                                                       std::string_view message);

// Appends one such line for each of <messages>, in order and in one write; answers the system's
// error text on any failure.
tl::expected<void, std::string> append_diagnostic_lines(const platform::Folders& folders,
                                                        std::span<const std::string_view> messages);

}  // namespace tavro::diagnostics
