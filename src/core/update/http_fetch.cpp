#include "core/update/http_fetch.h"

#include <curl/curl.h>

#include "core/http/curl_transfer.h"
#include "core/update/download_url.h"
#include "tavro/build_settings.h"

namespace tavro::update {
namespace {

void configure(CURL* curl, const std::string& url, const FetchOptions& options,
               http::CappedBody& body) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // A redirect must never step down to plain HTTP, not even on loopback.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stall_timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, (std::string("Tavro/") + build::kVersion).c_str());
  http::write_into(curl, body);
}

}  // namespace

tl::expected<std::string, std::string> fetch(std::string_view url, const FetchOptions& options) {
  if (auto allowed = check_download_url(url); !allowed) return tl::unexpected(allowed.error());
  const http::EasyHandle curl = http::make_easy_handle();
  if (!curl) return tl::unexpected(std::string("could not start a download: out of memory"));
  const std::string target(url);
  http::CappedBody body{{}, options.max_bytes};
  configure(curl.get(), target, options, body);
  const CURLcode result = curl_easy_perform(curl.get());
  const std::string failed = "downloading " + target + " failed: ";
  if (body.over_limit || result == CURLE_FILESIZE_EXCEEDED)
    return tl::unexpected(failed + "it is larger than the limit of " +
                          std::to_string(options.max_bytes) + " bytes");
  // The first URL passed the scheme check, so only a redirect can reach a refused protocol.
  if (result == CURLE_UNSUPPORTED_PROTOCOL)
    return tl::unexpected(failed + "it redirects to a URL that is not https://");
  if (result != CURLE_OK) return tl::unexpected(failed + curl_easy_strerror(result));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status != 200)
    return tl::unexpected(failed + "the server answered HTTP " + std::to_string(status));
  return std::move(body.bytes);
}

}  // namespace tavro::update
