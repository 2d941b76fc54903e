#pragma once

#include <string>

#include "core/ports/process_control.h"

namespace tavro::linux_backend {

// Ends the process with _exit and restarts it with execv.
class LinuxProcessControl final : public platform::ProcessControl {
 public:
  // Learns the installed program's path now, before an update can replace the file.
  LinuxProcessControl();
  [[noreturn]] void exit(int code) override;
  tl::expected<void, std::string> restart() override;
  // The installed program's path as learnt at start-up; updates replace this file.
  const std::string& program_path() const { return program_path_; }

 private:
  std::string program_path_;
};

}  // namespace tavro::linux_backend
