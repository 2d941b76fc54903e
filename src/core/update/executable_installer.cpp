#include "core/update/executable_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/io/file_io.h"

namespace tavro::update {
namespace {

std::string system_error() {
  return std::strerror(errno);
}

// Closes a descriptor and, unless released, removes the half-written file it belongs to.
class StagedFile {
 public:
  StagedFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  ~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the file and reports whether its data reached the disk.
  bool close() {
    const int status = ::close(fd_);
    fd_ = -1;
    return status == 0;
  }
  // The file now lives on under another name; nothing is left to remove.
  void release() { path_.clear(); }

 private:
  int fd_;
  std::string path_;
};

// Writes <program> into <staged> with <mode>, and has it on the disk before the rename.
tl::expected<void, std::error_code> fill(StagedFile& staged, std::string_view program,
                                         mode_t mode) {
  if (auto written = io::write_all(staged.fd(), program); !written) return written;
  if (::fchmod(staged.fd(), mode) != 0 || ::fsync(staged.fd()) != 0 || !staged.close())
    return tl::unexpected(std::error_code(errno, std::generic_category()));
  return {};
}

// Makes the rename itself durable.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

tl::expected<void, std::string> check_install_target(const std::filesystem::path& target) {
  const std::string cannot = "cannot install the update over " + target.string() + ": ";
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return tl::unexpected(cannot + system_error());
  if (!S_ISREG(info.st_mode)) return tl::unexpected(cannot + "it is not a regular file");
  const std::filesystem::path folder = target.parent_path();
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return tl::unexpected(cannot + "the folder " + folder.string() + " is not writable (" +
                          system_error() + ")");
  return {};
}

tl::expected<void, std::string> install_executable(const std::filesystem::path& target,
                                                   std::string_view program) {
  if (auto usable = check_install_target(target); !usable) return usable;
  const std::string cannot = "cannot install the update over " + target.string() + ": ";
  struct stat old_program {};
  if (::stat(target.c_str(), &old_program) != 0) return tl::unexpected(cannot + system_error());

  std::string staged_path =
      (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  const int fd = ::mkostemp(staged_path.data(), O_CLOEXEC);
  if (fd < 0)
    return tl::unexpected(cannot + "cannot create a file in " + target.parent_path().string() +
                          " (" + system_error() + ")");
  StagedFile staged(fd, staged_path);
  // The new program keeps the old one's permission bits, and is at least executable by its owner.
  const mode_t mode = (old_program.st_mode & 0777) | S_IRUSR | S_IXUSR;
  if (auto filled = fill(staged, program, mode); !filled)
    return tl::unexpected(cannot + "writing " + staged.path() + " failed (" +
                          filled.error().message() + ")");
  if (::rename(staged.path().c_str(), target.c_str()) != 0)
    return tl::unexpected(cannot + "renaming the new program into place failed (" + system_error() +
                          ")");
  staged.release();
  sync_folder(target.parent_path());
  return {};
}

}  // namespace tavro::update
