#include "core/correction/correction_request.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/correction/local_service.h"
#include "core/correction/socket_peer.h"
#include "core/correction/status_text.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/http/curl_transfer.h"
#include "core/io/file_io.h"
#include "core/text/utf8.h"

namespace tavro::correction {
namespace {

using Clock = std::chrono::steady_clock;

// The service loads both dictionaries before it listens: a few seconds, more on a busy machine.
constexpr std::chrono::seconds kServiceStartPatience{15};

const std::string kContactError(kContactErrorPrefix);
const std::string kServiceDown(kServiceDownPrefix);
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
  const std::optional<std::filesystem::path>& unix_socket;
  Clock::time_point request_mark;
  Clock::time_point body_mark{};
  bool head_arrived = false;
  std::optional<std::string> refused_status{};
  http::CappedBody body{{}, kMaxResponseBodyBytes};
  // The socket libcurl made for the request, known before it connects.
  curl_socket_t socket = CURL_SOCKET_BAD;
  // Why the connection was not used: its peer is not the user's own service.
  std::optional<std::string> peer_refusal{};
};

// Notes the socket, which libcurl does not tell again before the request is sent.
int on_socket(void* user, curl_socket_t fd, curlsocktype) {
  static_cast<Transfer*>(user)->socket = fd;
  return CURL_SOCKOPT_OK;
}

// Called once the connection stands, before anything is sent: over a Unix socket only a process
// of the user's own may receive the text. Another user's socket could be there if the runtime
// folder changed hands; the kernel's record of the peer says who listens.
int on_connected(void* user, char*, char*, int, int) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.unix_socket) return CURL_PREREQFUNC_OK;
  const auto peer = socket_peer_user(transfer.socket);
  if (!peer) {
    transfer.peer_refusal = peer.error();
  } else if (*peer != ::geteuid()) {
    transfer.peer_refusal = "the socket " + transfer.unix_socket->string() + " is served by user " +
                            std::to_string(*peer) + ", not by you (user " +
                            std::to_string(::geteuid()) + ")";
  }
  return transfer.peer_refusal ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

// One request's end: its answer or error, and whether nothing listened on the Unix socket at all
// (no socket file, or one that refuses), which starting the service can mend.
struct Outcome {
  tl::expected<std::string, std::string> answer;
  std::optional<std::string> service_absent{};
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

tl::expected<CorrectionOptions, std::string> backend_options(
    std::string_view backend, const platform::Folders& folders,
    const std::vector<std::filesystem::path>& service_programs) {
  constexpr std::string_view kUnix = "unix:";
  if (!backend.starts_with(kUnix)) return CorrectionOptions{std::string(backend), std::nullopt};
  std::filesystem::path socket(backend.substr(kUnix.size()));
  if (!socket.is_absolute()) {
    auto runtime = folders.runtime_dir();
    if (!runtime) return tl::unexpected(kContactError + runtime.error());
    socket = *runtime / socket;
  }
  CorrectionOptions options{"http://localhost", std::nullopt, socket};
  if (!service_programs.empty()) {
    const auto log_dir = folders.app_log_dir();
    const auto log_file =
        log_dir ? *log_dir / "logs" / "correction-service.log" : std::filesystem::path("/dev/null");
    options.start_service = [service_programs, log_file](const std::filesystem::path& path) {
      return start_bundled_service(service_programs, path, log_file, kServiceStartPatience);
    };
  }
  return options;
}

namespace {

Outcome send_once(const platform::Folders& log_folders, const CorrectionOptions& options,
                  const std::string& body, Clock::time_point start_mark) {
  // A new client per call: nothing, not even a connection, outlives the request.
  const http::EasyHandle curl = http::make_easy_handle();
  if (!curl) return {tl::unexpected(kContactError + "the HTTP client could not be created")};
  Transfer transfer{log_folders, curl.get(), options.unix_socket, Clock::now()};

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
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
  // A hung service must not hold this thread and its descriptors for ever.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::chrono::milliseconds(kRequestTimeLimit).count()));
  // The user's text is never re-sent to wherever a redirect points.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.ca_bundle) curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_bundle->c_str());
  if (options.unix_socket) {
    curl_easy_setopt(handle, CURLOPT_UNIX_SOCKET_PATH, options.unix_socket->c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, on_socket);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, on_connected);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
  }
  // Calls run on many threads at once; signals cannot be used to interrupt name resolution.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  http::write_into(handle, transfer.body);

  const CURLcode result = curl_easy_perform(handle);
  if (transfer.peer_refusal) {
    return {tl::unexpected(kContactError + *transfer.peer_refusal + "; the text was not sent")};
  }
  if (!transfer.head_arrived) {
    long os_error = 0;
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_error);
    // libcurl's own words would name "localhost port 80", which no Unix socket has.
    if (options.unix_socket && result == CURLE_COULDNT_CONNECT &&
        (os_error == ENOENT || os_error == ECONNREFUSED)) {
      return {tl::unexpected(kContactError + describe(result, error_buffer)),
              std::string(std::strerror(static_cast<int>(os_error)))};
    }
    return {tl::unexpected(kContactError + describe(result, error_buffer))};
  }
  if (transfer.refused_status) return {tl::unexpected(kStatusError + *transfer.refused_status)};
  if (transfer.body.over_limit) {
    return {tl::unexpected(kReadError + "the response body is larger than " +
                           std::to_string(kMaxResponseBodyBytes) + " bytes")};
  }
  if (result != CURLE_OK) return {tl::unexpected(kReadError + describe(result, error_buffer))};
  return {corrected_text_of(transfer.body.bytes, log_folders, start_mark, transfer.body_mark)};
}

}  // namespace

tl::expected<std::string, std::string> correct_text(const platform::Folders& log_folders,
                                                    const CorrectionOptions& options,
                                                    const std::string& text,
                                                    const std::string& language) {
  const auto start_mark = Clock::now();
  log_line(log_folders, "Native correct_text start: length=" + std::to_string(text.size()));
  const auto body = request_body(text, language);
  if (!body) return tl::unexpected(body.error());
  if (options.unix_socket) {
    // In a folder that others can write, the socket could be another user's.
    const auto folder = io::check_private_folder(options.unix_socket->parent_path());
    if (!folder) {
      log_line(log_folders, "Native correction refused: " + folder.error() +
                                "; no text is sent through " + options.unix_socket->string());
      return tl::unexpected(kContactError + folder.error() + "; the text was not sent");
    }
  }
  Outcome outcome = send_once(log_folders, options, *body, start_mark);
  if (outcome.service_absent && options.start_service) {
    log_line(log_folders, "Native correction service not running on " +
                              options.unix_socket->string() + " (" + *outcome.service_absent +
                              "); starting it");
    if (const auto started = options.start_service(*options.unix_socket)) {
      log_line(log_folders, "Native correction service started: " + started->string());
      outcome = send_once(log_folders, options, *body, start_mark);
    } else {
      log_line(log_folders, "Native correction service could not be started: " + started.error());
    }
  }
  if (outcome.service_absent) {
    const std::string socket = options.unix_socket->string();
    log_line(log_folders, "Native correction service not running on " + socket + " (" +
                              *outcome.service_absent + ")");
    return tl::unexpected(kServiceDown + "nothing answers on " + socket + " (" +
                          *outcome.service_absent + ")");
  }
  return std::move(outcome.answer);
}

}  // namespace tavro::correction
