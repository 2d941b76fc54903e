#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ports/clipboard.h"

namespace tavro::fake {

// A clipboard held in memory; reading fails while it holds no text, and a frozen owner makes it
// fail as the real one does once its limit has passed. Every write is new content.
class FakeClipboard final : public platform::Clipboard {
 public:
  void read_text(std::chrono::milliseconds limit, platform::ClipboardTextReply reply) override {
    read_limits.push_back(limit);
    if (owner_frozen)
      return reply(tl::unexpected(std::string("the clipboard's owner did not answer")));
    if (!text) return reply(tl::unexpected(std::string("the clipboard holds no text")));
    reply(*text);
  }
  tl::expected<void, std::string> write_text(std::string_view value) override {
    if (write_error) return tl::unexpected(*write_error);
    put(std::string(value));
    return {};
  }
  platform::ClipboardMark content_mark() override { return changes; }
  bool wait_for_new_content(platform::ClipboardMark mark,
                            std::chrono::milliseconds limit) override {
    new_content_waits.push_back(limit);
    return changes > mark;
  }

  // Another program's copy: new content.
  void put(std::string value) {
    text = std::move(value);
    ++changes;
  }

  std::optional<std::string> text;
  std::optional<std::string> write_error;
  bool owner_frozen = false;
  platform::ClipboardMark changes = 0;
  std::vector<std::chrono::milliseconds> read_limits;
  std::vector<std::chrono::milliseconds> new_content_waits;
};

}  // namespace tavro::fake
