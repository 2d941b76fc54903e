// libFuzzer target for the service's input handling: the tokeniser, the Latin-1 conversions and
// the /correct body handler. Built by the fuzz preset and run by scripts/fuzz_service.sh, outside
// ctest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "case_pattern.h"
#include "latin1_text.h"
#include "request_handler.h"
#include "tokeniser.h"

namespace {

using namespace tavro::service;

class EchoCorrector : public TextCorrector {
 public:
  std::string correct(Language, std::string_view text, WorkDeadline) const override {
    return std::string(text);
  }
};

void check(bool ok) {
  if (!ok) std::abort();
}

void fuzz_tokeniser(std::string_view text) {
  std::size_t next = 0;
  for (const Token& t : tokenise(text)) {
    check(t.begin == next && t.size > 0);
    next = t.begin + t.size;
    if (t.kind != Token::Kind::word) continue;
    const auto latin1 = to_latin1(text.substr(t.begin, t.size));
    if (!latin1) continue;
    check(from_latin1(*latin1) == text.substr(t.begin, t.size));
    const std::string lower = lower_latin1(*latin1);
    const CasePattern pattern = case_pattern_of(*latin1);
    if (pattern != CasePattern::mixed)
      check(apply_case_pattern(pattern, lower).size() == lower.size());
  }
  check(next == text.size());
}

void fuzz_handler(std::string_view body) {
  static const EchoCorrector corrector;
  const Reply reply = handle_correct_body(body, corrector);
  check(reply.status == 200 || reply.status == 400 || reply.status == 413 || reply.status == 422);
  const auto answer = nlohmann::json::parse(reply.body, nullptr, false);
  check(answer.is_object());
  if (reply.status == 200) {
    const auto request = nlohmann::json::parse(body);
    check(answer.at("correctedText") == request.at("text"));
  } else {
    check(answer.at("error").is_string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzz_tokeniser(input);
  fuzz_handler(input);
  // The same text as a well-formed request, so the handler's accepting path sees it too.
  const auto wrapped =
      nlohmann::json{{"language", size % 2 ? "da" : "en"}, {"text", std::string(input)}}.dump(
          -1, ' ', false, nlohmann::json::error_handler_t::replace);
  fuzz_handler(wrapped);
  return 0;
}
