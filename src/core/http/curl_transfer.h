#pragma once
// The libcurl pieces that every HTTP client of the core needs: one global initialisation, an
// owned easy handle, and a response body that stops the transfer at a size cap.
#include <cstddef>
#include <memory>
#include <string>

#include <curl/curl.h>

namespace tavro::http {

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// A new easy handle (empty when libcurl is out of memory), with libcurl initialised once per
// process before the first one. A proxy's CONNECT answer never reaches its header callback.
EasyHandle make_easy_handle();

// A response body that refuses to grow past `max_bytes`.
struct CappedBody {
  std::string bytes;
  std::size_t max_bytes = 0;
  bool over_limit = false;
};

// Has `handle` write its response body into `body`, aborting the transfer once the cap would be
// passed (the transfer then fails with CURLE_WRITE_ERROR and `body.over_limit` is set).
void write_into(CURL* handle, CappedBody& body);

}  // namespace tavro::http
