#include "platform/linux/gio_opener.h"

#include <gio/gio.h>

namespace tavro::linux_backend {

tl::expected<void, std::string> GioOpener::open_url(std::string_view url) {
  const std::string uri(url);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string message = error != nullptr ? error->message : "no handler for " + uri;
  g_clear_error(&error);
  return tl::unexpected(message);
}

}  // namespace tavro::linux_backend
