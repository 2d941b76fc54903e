#pragma once

#include <optional>
#include <vector>

#include "core/ports/opener.h"

namespace tavro::fake {

// Records the opened addresses; fails with <error> when it is set.
class FakeOpener final : public platform::Opener {
 public:
  tl::expected<void, std::string> open_url(std::string_view url) override {
    opened.emplace_back(url);
    if (error) return tl::unexpected(*error);
    return {};
  }
  std::vector<std::string> opened;
  std::optional<std::string> error;
};

}  // namespace tavro::fake
