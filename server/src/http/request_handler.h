#pragma once
// The service's answers, apart from the HTTP transport: a request's method, path and body in, a
// status and a JSON body out.
#include <chrono>
#include <string>
#include <string_view>

#include "language.h"

namespace tavro::service {

// When a request's correction must be done: the words still open then are kept as written.
using WorkDeadline = std::chrono::steady_clock::time_point;

// The correction a request handler calls; the real one is the Corrector.
class TextCorrector {
 public:
  virtual ~TextCorrector() = default;
  // The corrected form of the UTF-8 `text`, as far as it got by `deadline`.
  virtual std::string correct(Language language, std::string_view text,
                              WorkDeadline deadline) const = 0;
};

struct Reply {
  unsigned status = 200;
  std::string body;              // JSON
  bool allow_post_only = false;  // 405: the answer names the allowed method
};

// Texts longer than this many characters are refused; the desktop client sends at most 3000.
inline constexpr std::size_t kMaxTextCharacters = 10000;
// Request bodies larger than this are refused before they are read.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024;

// The answer to a POST /correct body: 200 {"correctedText"} or a 4xx {"error"}.
Reply handle_correct_body(std::string_view body, const TextCorrector& corrector,
                          WorkDeadline deadline = WorkDeadline::max());

// True for a POST /correct, the one request that does work worth a worker; every other request
// is answered at once.
bool is_correction(std::string_view method, std::string_view target);

// The answer to any request: routes /correct and /healthz, 404 and 405 otherwise.
Reply route_request(std::string_view method, std::string_view target, std::string_view body,
                    const TextCorrector& corrector, WorkDeadline deadline = WorkDeadline::max());

// A JSON error body {"error": message}.
std::string error_body(std::string_view message);

}  // namespace tavro::service
