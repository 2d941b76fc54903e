#include "request_handler.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace tavro::service {
namespace {

Reply error(unsigned status, std::string_view message) {
  return {status, error_body(message), false};
}

// The JSON parser accepts only well-formed UTF-8, so every character of a parsed string starts
// with exactly one byte that is not a continuation byte (10xxxxxx).
std::size_t count_characters(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
  }));
}

}  // namespace

std::string error_body(std::string_view message) {
  return nlohmann::json{{"error", message}}.dump(-1, ' ', false,
                                                 nlohmann::json::error_handler_t::replace);
}

Reply handle_correct_body(std::string_view body, const TextCorrector& corrector,
                          WorkDeadline deadline) {
  if (body.size() > kMaxBodyBytes) return error(413, "the request body is larger than 64 KiB");
  const auto request = nlohmann::json::parse(body, nullptr, false);
  if (request.is_discarded()) return error(400, "the request body is not valid JSON");
  if (!request.is_object()) return error(400, "the request body must be a JSON object");
  const auto language_it = request.find("language");
  if (language_it == request.end()) return error(400, "the member \"language\" is missing");
  if (!language_it->is_string()) return error(400, "the member \"language\" must be a string");
  const auto text_it = request.find("text");
  if (text_it == request.end()) return error(400, "the member \"text\" is missing");
  if (!text_it->is_string()) return error(400, "the member \"text\" must be a string");
  const auto language = language_from_code(language_it->get_ref<const std::string&>());
  if (!language) return error(422, "the language must be \"da\" or \"en\"");
  const auto& text = text_it->get_ref<const std::string&>();
  if (count_characters(text) > kMaxTextCharacters) {
    return error(413, "the text is longer than 10000 characters");
  }
  const nlohmann::json answer{{"correctedText", corrector.correct(*language, text, deadline)}};
  return {200, answer.dump(), false};
}

namespace {

std::string_view path_of(std::string_view target) {
  return target.substr(0, target.find('?'));
}

}  // namespace

bool is_correction(std::string_view method, std::string_view target) {
  return method == "POST" && path_of(target) == "/correct";
}

Reply route_request(std::string_view method, std::string_view target, std::string_view body,
                    const TextCorrector& corrector, WorkDeadline deadline) {
  const std::string_view path = path_of(target);
  if (path == "/correct") {
    if (method != "POST") return {405, error_body("use POST for /correct"), true};
    return handle_correct_body(body, corrector, deadline);
  }
  if (path == "/healthz") {
    if (method != "GET" && method != "HEAD") return error(405, "use GET for /healthz");
    return {200, R"({"status":"ok"})", false};
  }
  return error(404, "no such endpoint; use POST /correct or GET /healthz");
}

}  // namespace tavro::service
