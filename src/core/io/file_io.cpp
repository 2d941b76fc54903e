#include "core/io/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tavro::io {
namespace {

std::error_code last_error() {
  return {errno, std::generic_category()};
}

// Takes the group's and others' permissions from the entry at <path> that <info> describes: a
// folder becomes 0700, a regular file keeps its owner's bits, anything else is left alone.
tl::expected<void, std::error_code> narrow_entry(const std::filesystem::path& path,
                                                 const struct stat& info) {
  if ((info.st_mode & 077) == 0) return {};
  mode_t narrowed = 0;
  if (S_ISDIR(info.st_mode)) {
    narrowed = 0700;
  } else if (S_ISREG(info.st_mode)) {
    narrowed = info.st_mode & 0700;
  } else {
    return {};
  }
  if (::chmod(path.c_str(), narrowed) != 0) return tl::unexpected(last_error());
  return {};
}

}  // namespace

tl::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return tl::unexpected(last_error());
    // A write that takes nothing and reports no error would loop for ever.
    if (written == 0) return tl::unexpected(std::make_error_code(std::errc::io_error));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

tl::expected<void, std::error_code> write_file(const std::filesystem::path& path,
                                               std::string_view bytes, WriteMode mode) {
  // O_APPEND puts every write at the end of the file, so concurrent writers never overwrite one
  // another's lines.
  const int flags =
      O_WRONLY | O_CREAT | O_CLOEXEC | (mode == WriteMode::kAppend ? O_APPEND : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return tl::unexpected(last_error());
  // A file from an older version may be wider. Best effort: a file system without modes (a
  // memory stick's FAT) refuses, and the file is still written.
  (void)::fchmod(fd, 0600);
  if (auto written = write_all(fd, bytes); !written) {
    ::close(fd);
    return written;
  }
  // A failed close can be the first report of a delayed write error (a network file system).
  if (::close(fd) != 0) return tl::unexpected(last_error());
  return {};
}

tl::expected<void, std::error_code> make_private_folder(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return tl::unexpected(last_error());
    std::filesystem::path built;
    for (const auto& part : path) {
      built /= part;
      if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
        return tl::unexpected(last_error());
      }
    }
    if (::stat(path.c_str(), &info) != 0) return tl::unexpected(last_error());
  }
  if (!S_ISDIR(info.st_mode)) {
    return tl::unexpected(std::make_error_code(std::errc::not_a_directory));
  }
  if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
    return tl::unexpected(last_error());
  }
  return {};
}

tl::expected<void, std::string> check_private_folder(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return tl::unexpected("cannot use the folder " + path.string() + ": " + last_error().message());
  }
  if (!S_ISDIR(info.st_mode)) return tl::unexpected(path.string() + " is not a folder");
  if (info.st_uid != ::geteuid()) {
    return tl::unexpected("the folder " + path.string() + " belongs to user " +
                          std::to_string(info.st_uid) + ", not to you (user " +
                          std::to_string(::geteuid()) + ")");
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return tl::unexpected("others can write to the folder " + path.string() + " (mode " + mode +
                          ")");
  }
  return {};
}

tl::expected<void, std::error_code> narrow_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return tl::unexpected(last_error());
  }
  if (!S_ISREG(info.st_mode)) return {};
  return narrow_entry(path, info);
}

tl::expected<void, std::error_code> narrow_files_under(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(folder, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return {};
    return tl::unexpected(error);
  }
  for (const std::filesystem::recursive_directory_iterator end; it != end; it.increment(error)) {
    if (error) return tl::unexpected(error);
    const auto& entry = it->path();
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) return tl::unexpected(last_error());
    if (auto narrowed = narrow_entry(entry, info); !narrowed) return narrowed;
  }
  if (error) return tl::unexpected(error);
  return {};
}

tl::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(last_error());
  std::string content;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const auto error = last_error();
      ::close(fd);
      return tl::unexpected(error);
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

}  // namespace tavro::io
