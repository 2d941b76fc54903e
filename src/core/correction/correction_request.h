#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/ports/folders.h"

namespace tavro::correction {

struct CorrectionOptions {
  std::string base_url;  // the correction service; the request goes to base_url + "/correct"
  // Trusted certificate authorities instead of the system's; only tests set it.
  std::optional<std::filesystem::path> ca_bundle;
  // When set, the request goes over this Unix socket, never through a proxy, and base_url only
  // names the host ("http://localhost").
  std::optional<std::filesystem::path> unix_socket{};
  // For a Unix socket: starts the user's own service when nothing listens there, answering the
  // program it started; the request is then sent once more. Unset: nothing is started.
  std::function<tl::expected<std::filesystem::path, std::string>(const std::filesystem::path&)>
      start_service{};
};

// The start of every error that means the service could not be reached.
inline constexpr std::string_view kContactErrorPrefix = "Kunne ikke kontakte backend: ";

// The start of the error that means the user's own service is not running on its socket, even
// after Tavro tried to start it; a new start of Tavro starts it again.
inline constexpr std::string_view kServiceDownPrefix = "Tavros egen rettetjeneste kører ikke: ";

// The longest a request may take before its thread is freed; the page gives up sooner (10 s).
inline constexpr std::chrono::seconds kRequestTimeLimit{20};

// The options for the build-time backend setting: "unix:<name>" is the socket <name> in the
// user's runtime folder ("unix:/<path>" an absolute path); anything else is the service's base
// URL. Without a runtime folder it answers a contact error: the text never falls back to TCP.
// With <service_programs>, a socket that nothing listens on gets the first of them started (see
// start_bundled_service), its messages in the log folder.
tl::expected<CorrectionOptions, std::string> backend_options(
    std::string_view backend, const platform::Folders& folders,
    const std::vector<std::filesystem::path>& service_programs = {});

// The largest response body accepted; a longer body is refused instead of filling memory.
inline constexpr std::size_t kMaxResponseBodyBytes = std::size_t{4} * 1024 * 1024;

// POSTs {"language","text"} to the correction service and answers its `correctedText`, or one of
// the Danish error texts, which never quote the text or the answer. Writes up to three timing
// lines to the diagnostic log; a log that cannot be written never changes the answer. Honours the
// proxy variables (https_proxy and the rest) for a networked service. Over a Unix socket the text
// goes only through a folder of the user's own to a service that runs as the user; a socket that
// nothing listens on gets the service started, once, and the request sent again. Gives up after
// kRequestTimeLimit. Safe to call from several threads at once.
tl::expected<std::string, std::string> correct_text(const platform::Folders& log_folders,
                                                    const CorrectionOptions& options,
                                                    const std::string& text,
                                                    const std::string& language);

}  // namespace tavro::correction
