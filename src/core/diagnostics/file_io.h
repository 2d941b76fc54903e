#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

namespace tavro::diagnostics {

enum class WriteMode { kAppend, kReplace };

// Opens <path> (creating the file, never its folder), writes all of <data> and closes it; answers
// the system's error text when opening, writing or closing fails. The file is readable by its
// owner alone (0600), also when it was there before with a wider mode.
tl::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view data,
                                           WriteMode mode);

// Creates <path> and any missing folders above it, each readable by its owner alone (0700), and
// narrows <path> itself to 0700 if it was there before; answers the system's error text.
tl::expected<void, std::string> make_private_folder(const std::filesystem::path& path);

// The whole content of <path>, or the system's error (std::errc::no_such_file_or_directory when
// nothing is there). The file is opened read-only and left as it was.
tl::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

}  // namespace tavro::diagnostics
