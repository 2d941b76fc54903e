#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::platform {

// Hands addresses to the desktop's default handlers.
class Opener {
 public:
  virtual ~Opener() = default;
  // Opens <url> in the default browser or mail/phone handler.
  virtual tl::expected<void, std::string> open_url(std::string_view url) = 0;
};

}  // namespace tavro::platform
