#include "platform/wayland/wayland_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <wayland-client.h>

namespace tavro::wayland_backend {
namespace {

using Globals = std::vector<WaylandConnection::Global>;

void on_global(void* data, wl_registry*, std::uint32_t name, const char* interface,
               std::uint32_t version) {
  static_cast<Globals*>(data)->push_back({name, interface, version});
}

void on_global_remove(void* data, wl_registry*, std::uint32_t name) {
  std::erase_if(*static_cast<Globals*>(data),
                [name](const WaylandConnection::Global& global) { return global.name == name; });
}

constexpr wl_registry_listener kRegistryListener{&on_global, &on_global_remove};

}  // namespace

tl::expected<std::unique_ptr<WaylandConnection>, std::string> WaylandConnection::open() {
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  if (socket == nullptr || *socket == '\0') {
    return tl::unexpected(std::string("WAYLAND_DISPLAY is not set"));
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    return tl::unexpected("cannot connect to the Wayland compositor at " + std::string(socket) +
                          ": " + std::strerror(errno));
  }
  auto globals = std::make_unique<Globals>();
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, globals.get());
  if (wl_display_roundtrip(display) < 0) {
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return tl::unexpected("the Wayland compositor at " + std::string(socket) +
                          " hung up before it listed what it offers");
  }
  return std::unique_ptr<WaylandConnection>(
      new WaylandConnection(display, registry, std::move(globals)));
}

WaylandConnection::WaylandConnection(wl_display* display, wl_registry* registry,
                                     std::unique_ptr<Globals> globals)
    : display_(display), registry_(registry), globals_(std::move(globals)) {}

WaylandConnection::~WaylandConnection() {
  wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

const WaylandConnection::Global* WaylandConnection::find(const wl_interface& interface) const {
  const auto it =
      std::ranges::find(*globals_, std::string_view(interface.name),
                        [](const Global& global) { return std::string_view(global.interface); });
  return it == globals_->end() ? nullptr : &*it;
}

bool WaylandConnection::offers(const wl_interface& interface) const {
  return find(interface) != nullptr;
}

void* WaylandConnection::bind(const wl_interface& interface, std::uint32_t version) const {
  const Global* global = find(interface);
  if (global == nullptr) return nullptr;
  return wl_registry_bind(registry_, global->name, &interface, std::min(version, global->version));
}

}  // namespace tavro::wayland_backend
