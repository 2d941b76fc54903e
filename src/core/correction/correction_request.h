#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "platform/folders.h"

namespace tavro::correction {

struct CorrectionOptions {
  std::string base_url;  // the correction service; the request goes to base_url + "/correct"
  // Trusted certificate authorities instead of the system's; only tests set it.
  std::optional<std::filesystem::path> ca_bundle;
};

// The largest response body accepted; a longer body is refused instead of filling memory.
inline constexpr std::size_t kMaxResponseBodyBytes = std::size_t{4} * 1024 * 1024;

// POSTs {"language","text"} to the correction service and answers its `correctedText`, or one of
// the four Danish error texts. Writes up to three timing lines to the diagnostic log; a log that
// cannot be written never changes the answer. Blocks until the service answers: no time-out is
// set. Safe to call from several threads at once.
tl::expected<std::string, std::string> correct_text(const platform::Folders& log_folders,
                                                    const CorrectionOptions& options,
                                                    const std::string& text,
                                                    const std::string& language);

}  // namespace tavro::correction
