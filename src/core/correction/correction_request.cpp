#include "core/correction/correction_request.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/correction/status_text.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/http/curl_transfer.h"
#include "core/text/utf8.h"

namespace tavro::correction {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kContactError(kContactErrorPrefix);
const std::string kStatusError = "Backend returnerede fejl: ";
const std::string kReadError = "Kunne ikke læse backend-svar: ";
const std::string kNoTextError = "Backend returnerede ikke nogen rettet tekst";

struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Whole milliseconds since <mark>, truncated.
long long elapsed_ms(Clock::time_point mark) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - mark).count();
}

// Log lines are best effort: a log that cannot be written never changes the answer.
void log_line(const platform::Folders& folders, const std::string& message) {
  (void)diagnostics::append_diagnostic_line(folders, message);
}

// What the callbacks learn while one request runs.
struct Transfer {
  const platform::Folders& log_folders;
  CURL* curl;
  Clock::time_point request_mark;
  Clock::time_point body_mark{};
  bool head_arrived = false;
  std::optional<std::string> refused_status{};
  http::CappedBody body{{}, kMaxResponseBodyBytes};
};

// Sees each header line; the empty line ends a head. Interim 1xx heads are passed over, and the
// final head is logged before its status is judged. A status outside 2xx stops the transfer here,
// so its body is never read.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (transfer.head_arrived || (line != "\r\n" && line != "\n")) return length;

  long code = 0;
  curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &code);
  if (code >= 100 && code < 200) return length;
  transfer.head_arrived = true;
  std::string status = status_text(code);
  log_line(transfer.log_folders, "Native backend response received after " +
                                     std::to_string(elapsed_ms(transfer.request_mark)) +
                                     " ms, status=" + status);
  if (code < 200 || code > 299) {
    transfer.refused_status = std::move(status);
    return 0;
  }
  transfer.body_mark = Clock::now();
  return length;
}

std::string describe(CURLcode code, const char* error_buffer) {
  return error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code);
}

// Compact, with `language` before `text`. The library's message would quote the bad byte, so
// only the position is told.
tl::expected<std::string, std::string> request_body(const std::string& text,
                                                    const std::string& language) {
  try {
    return nlohmann::ordered_json{{"language", language}, {"text", text}}.dump();
  } catch (const nlohmann::json::type_error&) {
    const std::string_view where = text::is_valid_utf8(text) ? "the language" : "the text";
    return tl::unexpected(kContactError + std::string(where) + " is not valid UTF-8");
  }
}

tl::expected<std::string, std::string> corrected_text_of(const std::string& body,
                                                         const platform::Folders& log_folders,
                                                         Clock::time_point start_mark,
                                                         Clock::time_point body_mark) {
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error& error) {
    // The parser's own message quotes the last token read, which may be the user's words: only
    // the kind of error and its place are told.
    return tl::unexpected(kReadError + "the answer is not valid JSON (error " +
                          std::to_string(error.id) + " at byte " + std::to_string(error.byte) +
                          " of " + std::to_string(body.size()) + ")");
  }
  const long long json_ms = elapsed_ms(body_mark);
  if (!parsed.is_object()) return tl::unexpected(kNoTextError);
  const auto member = parsed.find("correctedText");
  if (member == parsed.end() || !member->is_string()) return tl::unexpected(kNoTextError);
  log_line(log_folders,
           "Native correct_text done: total=" + std::to_string(elapsed_ms(start_mark)) +
               " ms, json=" + std::to_string(json_ms) + " ms");
  return member->get<std::string>();
}

}  // namespace

tl::expected<CorrectionOptions, std::string> backend_options(std::string_view backend,
                                                             const platform::Folders& folders) {
  constexpr std::string_view kUnix = "unix:";
  if (!backend.starts_with(kUnix)) return CorrectionOptions{std::string(backend), std::nullopt};
  const std::filesystem::path socket(backend.substr(kUnix.size()));
  if (socket.is_absolute()) return CorrectionOptions{"http://localhost", std::nullopt, socket};
  auto runtime = folders.runtime_dir();
  if (!runtime) return tl::unexpected(kContactError + runtime.error());
  return CorrectionOptions{"http://localhost", std::nullopt, *runtime / socket};
}

tl::expected<std::string, std::string> correct_text(const platform::Folders& log_folders,
                                                    const CorrectionOptions& options,
                                                    const std::string& text,
                                                    const std::string& language) {
  const auto start_mark = Clock::now();
  log_line(log_folders, "Native correct_text start: length=" + std::to_string(text.size()));

  // A new client per call: nothing, not even a connection, outlives the request.
  const http::EasyHandle curl = http::make_easy_handle();
  if (!curl) return tl::unexpected(kContactError + "the HTTP client could not be created");
  Transfer transfer{log_folders, curl.get(), Clock::now()};

  const auto body = request_body(text, language);
  if (!body) return tl::unexpected(body.error());
  const std::string url = options.base_url + "/correct";
  // "Expect:" keeps libcurl from waiting for a 100 Continue before sending a longer body.
  std::unique_ptr<curl_slist, ListCleanup> headers(
      curl_slist_append(nullptr, "Content-Type: application/json"));
  if (headers) headers.reset(curl_slist_append(headers.release(), "Expect:"));
  char error_buffer[CURL_ERROR_SIZE] = {};

  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body->c_str());
  // The user's text is never re-sent to wherever a redirect points.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.ca_bundle) curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_bundle->c_str());
  if (options.unix_socket) {
    curl_easy_setopt(handle, CURLOPT_UNIX_SOCKET_PATH, options.unix_socket->c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
  }
  // Calls run on many threads at once; signals cannot be used to interrupt name resolution.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  http::write_into(handle, transfer.body);

  const CURLcode result = curl_easy_perform(handle);
  if (!transfer.head_arrived) return tl::unexpected(kContactError + describe(result, error_buffer));
  if (transfer.refused_status) return tl::unexpected(kStatusError + *transfer.refused_status);
  if (transfer.body.over_limit) {
    return tl::unexpected(kReadError + "the response body is larger than " +
                          std::to_string(kMaxResponseBodyBytes) + " bytes");
  }
  if (result != CURLE_OK) return tl::unexpected(kReadError + describe(result, error_buffer));
  return corrected_text_of(transfer.body.bytes, log_folders, start_mark, transfer.body_mark);
}

}  // namespace tavro::correction
