#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tl/expected.hpp>

struct wl_display;
struct wl_interface;
struct wl_registry;

namespace tavro::wayland_backend {

// One client connection to the compositor, with the globals it announced at connection time.
// Each part of the backend opens its own, so that their event queues never meet.
class WaylandConnection {
 public:
  // Connects to $WAYLAND_DISPLAY and lists its globals; fails when it is unset or nobody answers.
  static tl::expected<std::unique_ptr<WaylandConnection>, std::string> open();
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  wl_display* display() const { return display_; }
  // Whether the compositor offers <interface>.
  bool offers(const wl_interface& interface) const;
  // Binds the first global of <interface> at the lower of <version> and the offered version;
  // nullptr when it is not offered.
  void* bind(const wl_interface& interface, std::uint32_t version) const;

  struct Global {
    std::uint32_t name;
    std::string interface;
    std::uint32_t version;
  };

 private:
  WaylandConnection(wl_display* display, wl_registry* registry,
                    std::unique_ptr<std::vector<Global>> globals);
  const Global* find(const wl_interface& interface) const;

  wl_display* display_;
  wl_registry* registry_;
  std::unique_ptr<std::vector<Global>> globals_;  // the registry listener holds its address
};

}  // namespace tavro::wayland_backend
