#pragma once

#include <optional>
#include <string>

#include "core/update/update_service.h"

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
  tl::expected<std::optional<update::UpdateInfo>, std::string> check_result = std::nullopt;
  tl::expected<void, std::string> install_result;
  int checks = 0;
  int installs = 0;
};

}  // namespace tavro::fake
