#pragma once

#include <memory>

#include "core/ports/clipboard.h"
#include "platform/x11/x11_input_watch.h"

namespace tavro::x11_backend {

// The CLIPBOARD selection through GTK; its changes of owner through an input watch of its own.
// Reads and writes on the main thread only.
class GtkClipboard final : public platform::Clipboard {
 public:
  // Without a watch (no X server with XFixes) no copy can be told from none, so every copy fails.
  explicit GtkClipboard(std::unique_ptr<X11InputWatch> watch) : watch_(std::move(watch)) {}

  void read_text(std::chrono::milliseconds limit, platform::ClipboardTextReply reply) override;
  tl::expected<void, std::string> write_text(std::string_view text) override;
  platform::ClipboardMark content_mark() override;
  bool wait_for_new_content(platform::ClipboardMark mark, std::chrono::milliseconds limit) override;

 private:
  std::unique_ptr<X11InputWatch> watch_;
};

}  // namespace tavro::x11_backend
