#pragma once

#include <optional>
#include <string>

#include "platform/clipboard.h"

namespace tavro::fake {

// A clipboard held in memory; reading fails while it holds no text.
class FakeClipboard final : public platform::Clipboard {
 public:
  tl::expected<std::string, std::string> read_text() override {
    if (!text) return tl::unexpected(std::string("the clipboard holds no text"));
    return *text;
  }
  tl::expected<void, std::string> write_text(std::string_view value) override {
    if (write_error) return tl::unexpected(*write_error);
    text = std::string(value);
    return {};
  }
  std::optional<std::string> text;
  std::optional<std::string> write_error;
};

}  // namespace tavro::fake
