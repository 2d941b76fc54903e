#pragma once

#include "core/ports/opener.h"

namespace tavro::linux_backend {

// Hands addresses to the desktop's default handler through GIO.
class GioOpener final : public platform::Opener {
 public:
  tl::expected<void, std::string> open_url(std::string_view url) override;
};

}  // namespace tavro::linux_backend
