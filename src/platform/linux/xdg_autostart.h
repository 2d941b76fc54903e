#pragma once

#include <filesystem>
#include <string>

#include "core/ports/autostart.h"

namespace tavro::linux_backend {

// The Exec value of a desktop entry that runs <program> with <argument>: quoted where the
// program path needs it, escaped for the desktop entry's string rules.
tl::expected<std::string, std::string> desktop_exec_line(const std::string& program,
                                                         const std::string& argument);

// Start at login through an XDG autostart entry "$XDG_CONFIG_HOME/autostart/<id>.desktop"
// whose Exec runs this program with "--autostart".
class XdgAutostart final : public platform::Autostart {
 public:
  XdgAutostart(std::string app_id, std::string product_name);
  tl::expected<bool, std::string> is_enabled() override;
  tl::expected<void, std::string> enable() override;
  tl::expected<void, std::string> disable() override;

 private:
  tl::expected<std::filesystem::path, std::string> entry_path() const;

  std::string app_id_;
  std::string product_name_;
  std::string program_path_;
};

}  // namespace tavro::linux_backend
