#pragma once

#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace tavro::update {

// What the page learns of a newer published version.
struct UpdateInfo {
  std::string version;
  std::string notes;
  std::string date;
};

// The updater as the page uses it. Both calls block on the network; the shell runs them off the
// main loop.
class UpdateService {
 public:
  virtual ~UpdateService() = default;
  // The newer version that the manifest offers, or nullopt when there is none.
  virtual tl::expected<std::optional<UpdateInfo>, std::string> check() = 0;
  // Downloads, verifies and installs the update found by the last check.
  virtual tl::expected<void, std::string> download_and_install() = 0;
  // The version that an installation left for this start, once: the running program is that
  // version, so the user can be told it worked. Later calls, and other starts, answer nullopt.
  virtual std::optional<std::string> take_installed_version() = 0;
};

}  // namespace tavro::update
