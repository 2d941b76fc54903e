#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::platform {

// The system clipboard's plain text. Called on the main thread.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text; an error when it holds no text.
  virtual tl::expected<std::string, std::string> read_text() = 0;
  // Puts <text> on the clipboard as plain text.
  virtual tl::expected<void, std::string> write_text(std::string_view text) = 0;
};

}  // namespace tavro::platform
