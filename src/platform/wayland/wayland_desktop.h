#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "platform/clipboard.h"
#include "platform/global_shortcut.h"
#include "platform/key_injector.h"

namespace tavro::wayland_backend {

// The seams on a Wayland desktop: each part that the compositor offers, and a stand-in that
// fails plainly, naming what is missing, for each part it does not.
struct WaylandDesktop {
  std::unique_ptr<platform::KeyInjector> injector;
  std::unique_ptr<platform::Clipboard> clipboard;
  std::unique_ptr<platform::GlobalShortcut> shortcut;
  // The choice and each seam's implementation, for the diagnostic log at start.
  std::vector<std::string> description;
};

using Log = std::function<void(std::string_view line)>;

// Builds the Wayland seams when $WAYLAND_DISPLAY is set and the compositor answers; the error
// says why not, and the caller then uses X11.
tl::expected<WaylandDesktop, std::string> open_wayland_desktop(const Log& log);

// The shortcut where no portal grabs keys: the desktop's own binding runs
// `tavro --correct-selection`. Registering fails with <missing> when keys or the clipboard cannot
// work here, so that the tray shows the shortcut error and the log says what is missing.
class CommandBoundShortcut final : public platform::GlobalShortcut {
 public:
  explicit CommandBoundShortcut(std::string missing) : missing_(std::move(missing)) {}
  tl::expected<void, std::string> register_shortcut(std::string_view,
                                                    platform::ShortcutHandler) override {
    if (!missing_.empty()) return tl::unexpected(missing_);
    return {};
  }
  tl::expected<void, std::string> unregister_all() override { return {}; }

 private:
  std::string missing_;
};

}  // namespace tavro::wayland_backend
