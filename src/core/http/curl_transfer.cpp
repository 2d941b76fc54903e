#include "core/http/curl_transfer.h"

#include <mutex>

namespace tavro::http {
namespace {

std::size_t append_capped(char* data, std::size_t size, std::size_t count, void* user) {
  auto& body = *static_cast<CappedBody*>(user);
  const std::size_t length = size * count;
  if (length > body.max_bytes - body.bytes.size()) {
    body.over_limit = true;
    return 0;  // any other count than <length> makes libcurl abort the transfer
  }
  body.bytes.append(data, length);
  return length;
}

}  // namespace

EasyHandle make_easy_handle() {
  // curl_global_init is not thread-safe, and the correction request and the updater may start
  // on different threads.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  EasyHandle handle(curl_easy_init(), curl_easy_cleanup);
  // Behind an HTTPS proxy the proxy's own "200 Connection established" head would otherwise
  // reach the header callback as if it were the service's answer.
  if (handle) curl_easy_setopt(handle.get(), CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  return handle;
}

void write_into(CURL* handle, CappedBody& body) {
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_capped);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
}

}  // namespace tavro::http
