#include "core/correction/local_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace tavro::correction {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path fresh_dir(const std::string& name) {
  fs::path dir = fs::path(::testing::TempDir()) / "local_service" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void write_program(const fs::path& path, const std::string& script, mode_t mode = 0755) {
  std::ofstream(path) << script;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// The process listening on <socket>, as the kernel recorded it.
pid_t listener_of(const fs::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  ucred peer{};
  socklen_t size = sizeof peer;
  const bool known = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
  ::close(fd);
  return known ? peer.pid : -1;
}

// Installed, the service lies beside the program; run from a build tree, in its server folder.
TEST(LocalServiceTest, LooksBesideTheProgramThenInItsBuildTree) {
  const auto build = fresh_dir("build");
  fs::create_directories(build / "src" / "app");
  std::ofstream(build / "CMakeCache.txt") << "";
  EXPECT_EQ(bundled_service_programs("/usr/bin/tavro"),
            std::vector<fs::path>{"/usr/bin/tavro-correction-service"});
  EXPECT_EQ(bundled_service_programs(build / "src" / "app" / "tavro"),
            (std::vector<fs::path>{build / "src" / "app" / "tavro-correction-service",
                                   build / "server" / "tavro-correction-service"}));
}

// Each way a start can fail says what happened; a program that others could have changed is
// never run.
TEST(LocalServiceTest, SaysWhyTheServiceCouldNotBeStarted) {
  const auto dir = fresh_dir("failing");
  const auto socket = dir / "service.sock";
  const auto log = dir / "logs" / "correction-service.log";
  write_program(
      dir / "refuses",
      "#!/bin/sh\necho 'tavro-correction-service: refusing to listen in /x/' >&2\nexit 1\n");
  write_program(dir / "others-can-change", "#!/bin/sh\nexit 0\n", 0777);
  write_program(dir / "silent", "#!/bin/sh\necho $$ >\"$0.pid\"\nexec sleep 30\n");
  struct Case {
    std::vector<fs::path> programs;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{}, "no correction service program to start (none is known)"},
      {{dir / "missing", dir / "others-can-change"},
       "no correction service program to start (" + (dir / "missing").string() +
           " is not there; others can change " + (dir / "others-can-change").string() + ")"},
      {{dir / "missing", dir / "refuses"},
       (dir / "refuses").string() +
           " ended at once (exit status 1): tavro-correction-service: refusing to listen in /x/"},
  };
  for (const Case& c : cases) {
    const auto started = start_bundled_service(c.programs, socket, log, 20s);
    ASSERT_FALSE(started) << c.error;
    EXPECT_EQ(started.error(), c.error);
  }
  struct stat info {};
  ASSERT_EQ(::stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);

  // A program that never listens is given up on after the patience.
  const auto silent = start_bundled_service({dir / "silent"}, socket, log, 200ms);
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(),
            (dir / "silent").string() + " did not open " + socket.string() + " within 200 ms");
  pid_t left = 0;
  std::ifstream(dir / "silent.pid") >> left;
  ASSERT_GT(left, 0);
  ::kill(left, SIGTERM);
  ::waitpid(left, nullptr, 0);
}

// A started service outlives the request in a session of its own, listening on the socket.
TEST(LocalServiceTest, StartsTheFirstSafeProgramOnTheSocket) {
  const auto dir = fresh_dir("starting");
  const auto socket = dir / "service.sock";
  write_program(dir / "service",
                "#!/usr/bin/env python3\n"
                "import socket, sys, time\n"
                "s = socket.socket(socket.AF_UNIX)\n"
                "s.bind(sys.argv[2])\n"
                "s.listen()\n"
                "time.sleep(60)\n");
  const auto started =
      start_bundled_service({dir / "missing", dir / "service"}, socket, dir / "service.log", 20s);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(*started, dir / "service");
  const pid_t service = listener_of(socket);
  ASSERT_GT(service, 0);
  EXPECT_EQ(::getsid(service), service) << "the service shares the caller's session";
  ::kill(service, SIGTERM);
  ::waitpid(service, nullptr, 0);
}

}  // namespace
}  // namespace tavro::correction
