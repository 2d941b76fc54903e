#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ports/clipboard.h"
#include "core/ports/desktop_access.h"
#include "core/ports/global_shortcut.h"
#include "core/ports/key_injector.h"

namespace tavro::linux_backend {

// The desktop of one session (X11 or Wayland), as its opener chose it seam by seam: how Tavro
// types, hears its shortcut and reads the clipboard, and what the desktop offers the user.
struct DesktopSeams {
  // What the seams are built on (a portal's bus and session); declared first, so that it goes
  // after them.
  std::shared_ptr<void> foundation;
  std::unique_ptr<platform::KeyInjector> keys;
  std::unique_ptr<platform::GlobalShortcut> shortcut;
  std::unique_ptr<platform::Clipboard> clipboard;
  std::unique_ptr<platform::DesktopAccess> access;
  // The platform chosen and each seam's implementation, for the diagnostic log at start.
  std::vector<std::string> description;
  // Why Tavro cannot work on this desktop, which the command trigger answers, and the tray
  // status that says so in place of "ready"; both empty where it can work.
  std::string unusable;
  std::string unusable_status;
  // Calls its argument on the main thread once the desktop has bound the shortcut (true) or
  // not (false); unset where the binding is Tavro's own.
  std::function<void(std::function<void(bool bound)>)> watch_shortcut_binding;
  // Called, from any thread, when a StatusNotifier panel reports the user's click on Tavro's item
  // (the panel's own window gets the click); unset where no click is watched.
  std::function<void()> panel_item_clicked;
};

// One seam's implementation as a chooser picked it, with its name in the start-up log.
template <typename Seam>
struct ChosenSeam {
  std::unique_ptr<Seam> seam;
  std::string name;
};

}  // namespace tavro::linux_backend
