/*
 * Answers update checks and installs with preset results and counts each call, so a test can
 * script an update found, none found, or a failure.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/ports/update_service.h"

namespace tavro::fake {

// Answers the prepared check and install results and counts the calls.
class FakeUpdateService final : public update::UpdateService {
 public:
  tl::expected<std::optional<update::UpdateInfo>, std::string> check() override {
    ++checks;
    return check_result;
  }
  tl::expected<void, std::string> download_and_install() override {
    ++installs;
    return install_result;
  }
  std::optional<std::string> take_installed_version() override {
    // The version is handed over once: the first call returns it and clears it, and later calls
    // get nullopt until a test sets it again.
    return std::exchange(installed_version, std::nullopt);
  }
  // By default a check finds no update and an install succeeds.
  tl::expected<std::optional<update::UpdateInfo>, std::string> check_result = std::nullopt;
  std::optional<std::string> installed_version;
  tl::expected<void, std::string> install_result;
  int checks = 0;
  int installs = 0;
};

}  // namespace tavro::fake
