#include "core/correction/local_service.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "core/io/file_io.h"

namespace tavro::correction {
namespace {

using Clock = std::chrono::steady_clock;

// Why <program> may not be run, or nothing when it may: it must be a program that only the user
// or the system can have put there, or another user could have Tavro run theirs.
std::optional<std::string> unsafe_to_run(const std::filesystem::path& program) {
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0) return program.string() + " is not there";
  if (!S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR) == 0) {
    return program.string() + " is not a program";
  }
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    return program.string() + " belongs to user " + std::to_string(info.st_uid);
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "others can change " + program.string();
  }
  return std::nullopt;
}

// True when something accepts a connection on <socket> now.
bool accepts_connections(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket.string();
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// The last line the service wrote, which says why it stopped.
std::string last_line_of(const std::filesystem::path& log_file) {
  std::ifstream in(log_file);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last.empty() ? "it wrote nothing" : last;
}

std::string describe_exit(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Forks and runs <argv> in a session of its own, its input and output on /dev/null and its
// messages in <log_fd>; answers the child's id.
tl::expected<pid_t, std::string> spawn_detached(const std::vector<std::string>& args, int log_fd) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nothing < 0)
    return tl::unexpected(std::string("cannot open /dev/null: ") + std::strerror(errno));
  const pid_t child = ::fork();
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec: the parent has other threads.
    ::setsid();
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(nothing, STDOUT_FILENO);
    ::dup2(log_fd >= 0 ? log_fd : nothing, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const int fork_error = errno;
  ::close(nothing);
  if (child < 0)
    return tl::unexpected(std::string("cannot start a process: ") + std::strerror(fork_error));
  return child;
}

// The services started earlier: one that has ended since is reaped at the next start, so that it
// does not stay behind as a zombie for as long as Tavro runs.
void reap_ended_services(std::optional<pid_t> started = std::nullopt) {
  static std::mutex mutex;
  static std::vector<pid_t> children;
  const std::lock_guard lock(mutex);
  std::erase_if(children, [](pid_t child) { return ::waitpid(child, nullptr, WNOHANG) != 0; });
  if (started) children.push_back(*started);
}

}  // namespace

std::vector<std::filesystem::path> bundled_service_programs(const std::filesystem::path& program) {
  const auto folder = program.parent_path();
  std::vector<std::filesystem::path> programs{folder / kServiceProgramName};
  // In a build tree the program is <build>/src/app/tavro and the service <build>/server/.
  const auto build = folder.parent_path().parent_path();
  std::error_code error;
  if (std::filesystem::exists(build / "CMakeCache.txt", error)) {
    programs.push_back(build / "server" / kServiceProgramName);
  }
  return programs;
}

tl::expected<std::filesystem::path, std::string> start_bundled_service(
    const std::vector<std::filesystem::path>& programs, const std::filesystem::path& socket,
    const std::filesystem::path& log_file, std::chrono::milliseconds patience) {
  std::string passed_over;
  const std::filesystem::path* chosen = nullptr;
  for (const auto& program : programs) {
    const auto unsafe = unsafe_to_run(program);
    if (!unsafe) {
      chosen = &program;
      break;
    }
    passed_over += (passed_over.empty() ? "" : "; ") + *unsafe;
  }
  if (chosen == nullptr) {
    return tl::unexpected("no correction service program to start (" +
                          (passed_over.empty() ? std::string("none is known") : passed_over) + ")");
  }
  reap_ended_services();
  (void)io::make_private_folder(log_file.parent_path());
  const int log_fd = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const auto child = spawn_detached({chosen->string(), "--unix-socket", socket.string()}, log_fd);
  if (log_fd >= 0) ::close(log_fd);
  if (!child) return tl::unexpected(child.error());

  // The service loads its dictionaries before it listens, which takes a few seconds.
  const auto give_up = Clock::now() + patience;
  while (Clock::now() < give_up) {
    if (accepts_connections(socket)) {
      reap_ended_services(*child);
      return *chosen;
    }
    int status = 0;
    if (::waitpid(*child, &status, WNOHANG) == *child) {
      return tl::unexpected(chosen->string() + " ended at once (" + describe_exit(status) +
                            "): " + last_line_of(log_file));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  reap_ended_services(*child);
  return tl::unexpected(chosen->string() + " did not open " + socket.string() + " within " +
                        std::to_string(patience.count()) + " ms");
}

}  // namespace tavro::correction
