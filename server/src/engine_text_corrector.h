#pragma once
// The adapter between the two halves of the service: the HTTP side asks its own port, a
// TextCorrector, and the engine's Corrector answers. Neither half includes the other.
#include <string>
#include <string_view>

#include "corrector.h"
#include "request_handler.h"

namespace tavro::service {

class EngineTextCorrector final : public TextCorrector {
 public:
  // Serves every request with `engine`, which must outlive this adapter.
  explicit EngineTextCorrector(const Corrector& engine) : engine_(engine) {}

  std::string correct(Language language, std::string_view text,
                      WorkDeadline deadline) const override {
    return engine_.correct(language, text, deadline);
  }

 private:
  const Corrector& engine_;
};

}  // namespace tavro::service
