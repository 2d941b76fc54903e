#include "core/correction/status_text.h"

#include <ostream>  // the status header needs the full stream type

#include <boost/beast/http/status.hpp>

namespace tavro::correction {

namespace {

// Registered codes that the library's table predates.
std::string_view newer_reason(long code) {
  switch (code) {
    case 103:
      return "Early Hints";
    case 425:
      return "Too Early";
    default:
      return {};
  }
}

}  // namespace

std::string status_text(long code) {
  namespace http = boost::beast::http;
  const std::string number = std::to_string(code);
  if (code < 0 || code > 999) return number + " <unknown status code>";
  if (const std::string_view reason = newer_reason(code); !reason.empty())
    return number + " " + std::string(reason);
  const http::status status = http::int_to_status(static_cast<unsigned>(code));
  // The library also names three unregistered vendor codes (444, 499, 599); they have no standard
  // reason phrase, so they are reported like any other unknown code.
  const bool registered = status != http::status::unknown &&
                          status != http::status::connection_closed_without_response &&
                          status != http::status::client_closed_request &&
                          status != http::status::network_connect_timeout_error;
  if (!registered) return number + " <unknown status code>";
  const auto reason = http::obsolete_reason(status);
  return number + " " + std::string(reason.data(), reason.size());
}

}  // namespace tavro::correction
