#include "core/update/download_url.h"

#include <arpa/inet.h>

#include <memory>

#include <curl/curl.h>

namespace tavro::update {
namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// The part of <url>, or an empty string when it has none.
std::string url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string value(text);
  curl_free(text);
  return value;
}

bool is_loopback_host(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

tl::expected<void, std::string> check_download_url(std::string_view url) {
  const auto refuse = [&](std::string_view why) {
    return tl::unexpected("the URL \"" + std::string(url) + "\" is refused: " + std::string(why));
  };
  UrlHandle handle(curl_url(), curl_url_cleanup);
  if (!handle) return refuse("out of memory");
  if (curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
    return refuse("it is not an absolute URL");
  const std::string scheme = url_part(handle.get(), CURLUPART_SCHEME);
  if (!url_part(handle.get(), CURLUPART_USER).empty() ||
      !url_part(handle.get(), CURLUPART_PASSWORD).empty())
    return refuse("it carries credentials");
  if (!url_part(handle.get(), CURLUPART_FRAGMENT).empty()) return refuse("it has a fragment");
  if (scheme == "https") return {};
  if (scheme == "http" && is_loopback_host(url_part(handle.get(), CURLUPART_HOST))) return {};
  if (scheme == "http") return refuse("plain http:// is allowed only for a loopback host");
  return refuse("only https:// is allowed");
}

}  // namespace tavro::update
