// libFuzzer target for the correction service: the real engine with the real data files
// (tokeniser, candidate search, context rules, compounds), the /correct body handler in front of
// it, and the request guard. Built by the fuzz preset and run by scripts/fuzz_service.sh, outside
// ctest. The first byte of an input chooses what it is fed to.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "corrector.h"
#include "engine_text_corrector.h"
#include "real_corrector.h"
#include "request_guard.h"
#include "request_handler.h"
#include "tokeniser.h"

namespace {

using namespace tavro::service;
using Clock = std::chrono::steady_clock;

// Each call's budget, and what one word may take past it (the deadline is checked per word) on
// an instrumented build.
constexpr std::chrono::milliseconds kBudget{300};
constexpr std::chrono::milliseconds kOneWord{1500};

void check(bool ok, const char* what) {
  if (ok) return;
  std::cerr << "invariant broken: " << what << "\n";
  std::abort();
}

const Corrector& corrector() {
  // No word cache: every input reaches the candidate search, not a remembered answer.
  static const Corrector loaded = load_real_corrector(CorrectorOptions{false, 1});
  return loaded;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::vector<std::string_view> space_runs(std::string_view text) {
  std::vector<std::string_view> runs;
  for (std::size_t i = 0; i < text.size();) {
    if (!is_space(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_space(text[end])) ++end;
    runs.push_back(text.substr(i, end - i));
    i = end;
  }
  return runs;
}

// The corrected text keeps every character that is not part of a word, in order, and all its
// white space; the one change allowed is a single space taken out where two words are joined
// into a compound.
void check_kept(std::string_view text, std::string_view corrected) {
  const auto before = space_runs(text);
  const auto after = space_runs(corrected);
  std::size_t next = 0;
  for (const auto run : before) {
    if (next < after.size() && after[next] == run) {
      ++next;
      continue;
    }
    check(run == " ", "white space lost or changed");
  }
  check(next == after.size(), "white space added");

  const auto tokens = tokenise(text);
  std::size_t at = 0;
  for (const Token& t : tokens) {
    if (t.kind == Token::Kind::word) continue;
    std::string_view kept = text.substr(t.begin, t.size);
    // The spaces are checked above; what else the token holds must follow in order.
    while (!kept.empty() && is_space(kept.front())) kept.remove_prefix(1);
    while (!kept.empty() && is_space(kept.back())) kept.remove_suffix(1);
    if (kept.empty()) continue;
    const auto found = corrected.find(kept, at);
    check(found != std::string_view::npos, "a character that is not part of a word was lost");
    at = found + kept.size();
  }
}

void fuzz_engine(std::string_view text, Language language) {
  const auto start = Clock::now();
  const std::string corrected = corrector().correct(language, text, start + kBudget);
  check(Clock::now() - start <= kBudget + kOneWord, "the correction overran its budget");
  check_kept(text, corrected);
}

void fuzz_handler(std::string_view body) {
  static const EngineTextCorrector adapter(corrector());
  const auto start = Clock::now();
  const Reply reply = handle_correct_body(body, adapter, start + kBudget);
  check(Clock::now() - start <= kBudget + kOneWord, "the request overran its budget");
  check(reply.status == 200 || reply.status == 400 || reply.status == 413 || reply.status == 422,
        "an unexpected status");
  const auto answer = nlohmann::json::parse(reply.body, nullptr, false);
  check(answer.is_object(), "the answer is no JSON object");
  if (reply.status != 200) {
    check(answer.contains("error") && answer.at("error").is_string(), "an error without text");
    return;
  }
  const auto request = nlohmann::json::parse(body);
  check_kept(request.at("text").get<std::string>(), answer.at("correctedText").get<std::string>());
}

// Lines: the request target, then headers; "Host:" and "Origin:" are what the guard reads.
void fuzz_guard(std::string_view input, std::uint8_t flags) {
  RequestHead head;
  head.version = (flags & 1U) != 0 ? 10 : 11;
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start <= input.size();) {
    const auto end = std::min(input.find('\n', start), input.size());
    lines.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  head.target = lines.front();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].starts_with("Host:")) head.hosts.push_back(lines[i].substr(5));
    if (lines[i].starts_with("Origin:")) head.has_origin = true;
  }
  const HostPolicy policy = (flags & 2U) != 0   ? host_policy_for_unix_socket()
                            : (flags & 4U) != 0 ? host_policy_for_address("0.0.0.0")
                                                : host_policy_for_address("127.0.0.1");
  const auto admitted = admit_request(head, policy);
  if (admitted) {
    check(!head.has_origin, "a web page's request was admitted");
    check(head.hosts.size() <= 1, "a request with two Host headers was admitted");
    check(admitted->starts_with('/'), "an admitted target is not a path");
    return;
  }
  const Reply& refusal = admitted.error();
  check(refusal.status == 400 || refusal.status == 403 || refusal.status == 421,
        "an unexpected refusal");
  const auto body = nlohmann::json::parse(refusal.body, nullptr, false);
  check(body.is_object() && body.contains("error"), "a refusal without an error text");
}

}  // namespace

// Loads the engines before the first input, so that no input is charged for the loading.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static_cast<void>(corrector());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (mode % 4) {
    case 0:
    case 1:
      fuzz_engine(input, mode % 2 == 0 ? Language::danish : Language::english);
      break;
    case 2:
      fuzz_handler(input);
      // The same text as a well-formed request, so the handler's accepting path sees it too.
      fuzz_handler(
          nlohmann::json{{"language", (mode & 4U) != 0 ? "da" : "en"}, {"text", std::string(input)}}
              .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      break;
    default:
      fuzz_guard(input, mode >> 2);
      break;
  }
  return 0;
}
