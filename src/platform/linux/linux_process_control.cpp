#include "platform/linux/linux_process_control.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace tavro::linux_backend {
namespace {

std::string read_program_path() {
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "/proc/self/exe";
  return std::string(buffer, static_cast<std::size_t>(length));
}

// The new program must not inherit our X connection (it would keep our key grab alive) or any
// other descriptor, so everything above stderr closes on exec.
void close_descriptors_on_exec() {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return;
  const int own = dirfd(fds);
  while (const dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    if (fd > 2 && fd != own) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  closedir(fds);
}

}  // namespace

LinuxProcessControl::LinuxProcessControl() : program_path_(read_program_path()) {}

void LinuxProcessControl::exit(int code) {
  // _exit, not exit: a correction request blocked on a detached thread, or a static destructor
  // that waits for one, must not hold the process up.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

tl::expected<void, std::string> LinuxProcessControl::restart() {
  std::fflush(stdout);
  std::fflush(stderr);
  close_descriptors_on_exec();
  char* const argv[] = {program_path_.data(), nullptr};
  execv(program_path_.c_str(), argv);
  return tl::unexpected("could not restart " + program_path_ + ": " +
                        std::generic_category().message(errno));
}

}  // namespace tavro::linux_backend
