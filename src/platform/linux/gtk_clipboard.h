#pragma once

#include "platform/clipboard.h"

namespace tavro::linux_backend {

// The CLIPBOARD selection through GTK. Main thread only.
class GtkClipboard final : public platform::Clipboard {
 public:
  tl::expected<std::string, std::string> read_text() override;
  tl::expected<void, std::string> write_text(std::string_view text) override;
};

}  // namespace tavro::linux_backend
