#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/ports/clipboard.h"

namespace tavro::wayland_backend {

class WaylandConnection;

// The CLIPBOARD selection through the data-control protocol (ext-data-control-v1, else
// zwlr_data_control_v1): read and written without the keyboard focus, on a connection of its own
// that the GLib main loop serves. Main thread only.
class DataControlClipboard : public platform::Clipboard {
 public:
  using Log = std::function<void(std::string_view line)>;

  // Binds the data-control manager on the first seat; fails, naming what is missing, when the
  // compositor offers neither protocol. <log> hears of a compositor or paste reader that is gone.
  static tl::expected<std::unique_ptr<DataControlClipboard>, std::string> open(Log log);
  ~DataControlClipboard() override = default;

  // The protocol in use, "ext-data-control" or "wlr-data-control".
  virtual const char* protocol_name() const = 0;
};

}  // namespace tavro::wayland_backend
