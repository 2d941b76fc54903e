#pragma once

// The core's one way to write and read files, and the one POSIX corner of it: every function
// fails with the system's error code. A Windows build replaces this file.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

namespace tavro::io {

enum class WriteMode { kAppend, kReplace };

// Writes all of <bytes> to the open descriptor <fd>, resuming after interrupted and short writes.
tl::expected<void, std::error_code> write_all(int fd, std::string_view bytes);

// Opens <path> (creating the file, never its folder), writes all of <bytes> and closes it. The
// file is readable by its owner alone (0600), also when it was there before with a wider mode.
tl::expected<void, std::error_code> write_file(const std::filesystem::path& path,
                                               std::string_view bytes, WriteMode mode);

// Creates <path> and any missing folders above it, each readable by its owner alone (0700), and
// narrows <path> itself to 0700 if it was there before.
tl::expected<void, std::error_code> make_private_folder(const std::filesystem::path& path);

// Succeeds when <path> is a folder that belongs to the user and that nobody else may write, so
// that no other user can put a file or socket of theirs in it; otherwise says which it is not.
tl::expected<void, std::string> check_private_folder(const std::filesystem::path& path);

// Takes every permission of the group and others from the files under <folder> (its subfolders
// included, links not followed), so 0644 becomes 0600, and narrows every subfolder to 0700. A
// missing folder is no error; the first file that cannot be narrowed is.
tl::expected<void, std::error_code> narrow_files_under(const std::filesystem::path& folder);

// Takes every permission of the group and others from the regular file <path>, when it is there.
tl::expected<void, std::error_code> narrow_file(const std::filesystem::path& path);

// The whole content of <path> (std::errc::no_such_file_or_directory when nothing is there). The
// file is opened read-only and left as it was.
tl::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

// <result> with the system's error text in place of its error code, for callers that answer text.
template <typename T>
tl::expected<T, std::string> with_error_text(tl::expected<T, std::error_code> result) {
  return std::move(result).map_error([](const std::error_code& error) { return error.message(); });
}

}  // namespace tavro::io
