#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::platform {

// Stands for the clipboard's content at one moment: content put there later has a greater mark.
using ClipboardMark = std::uint64_t;

using ClipboardTextReply = std::function<void(tl::expected<std::string, std::string>)>;

// The system clipboard's plain text. Reads and writes are called on the main thread; the two
// mark methods, which tell a copy that happened from one that did not, on any thread.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Asks for the clipboard's text and answers through <reply> exactly once, on the main thread:
  // the text, or an error when it holds none or its owner has not answered within <limit>.
  virtual void read_text(std::chrono::milliseconds limit, ClipboardTextReply reply) = 0;
  // Puts <text> on the clipboard as plain text; returns once the clipboard serves it, so that a
  // paste keystroke may follow at once.
  virtual tl::expected<void, std::string> write_text(std::string_view text) = 0;
  // The mark of the content the clipboard holds now.
  virtual ClipboardMark content_mark() = 0;
  // Waits at most <limit> for content newer than <mark>; true once some program has put it there.
  virtual bool wait_for_new_content(ClipboardMark mark, std::chrono::milliseconds limit) = 0;
};

}  // namespace tavro::platform
