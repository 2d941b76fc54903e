#include "platform/x11/x11_desktop.h"

#include <iostream>
#include <utility>

#include "platform/linux/desktop_identity.h"
#include "platform/x11/gtk_clipboard.h"
#include "platform/x11/x11_desktop_access.h"
#include "platform/x11/x11_global_shortcut.h"
#include "platform/x11/xtest_key_injector.h"

namespace tavro::x11_backend {
namespace {

using linux_backend::ChosenSeam;

ChosenSeam<platform::GlobalShortcut> choose_shortcut() {
  return {std::make_unique<X11GlobalShortcut>(),
          "XGrabKey and the command trigger tavro --correct-selection"};
}

// GTK's clipboard with its X11 watch; without the watch every copy fails, as none can be told
// from a copy.
ChosenSeam<platform::Clipboard> choose_clipboard() {
  auto watch = X11InputWatch::open();
  if (!watch) std::cerr << "Tavro: " << watch.error() << "; no copy can be checked\n";
  return {std::make_unique<GtkClipboard>(watch ? std::move(*watch) : nullptr), "GTK"};
}

linux_backend::DesktopSeams seams_of(std::unique_ptr<platform::KeyInjector> keys,
                                     std::unique_ptr<platform::GlobalShortcut> shortcut,
                                     std::unique_ptr<platform::Clipboard> clipboard) {
  linux_backend::DesktopSeams seams;
  seams.keys = std::move(keys);
  seams.shortcut = std::move(shortcut);
  seams.clipboard = std::move(clipboard);
  // Asking GNOME for its version may take a second: only a report that is asked for waits.
  seams.access = std::make_unique<X11DesktopAccess>(&linux_backend::identify_desktop);
  return seams;
}

}  // namespace

tl::expected<linux_backend::DesktopSeams, std::string> open_x11_desktop(
    std::string_view why_not_wayland) {
  // Keys through XTest, without which Tavro cannot work on X11.
  auto keys = XTestKeyInjector::open();
  if (!keys) return tl::unexpected(keys.error());
  auto shortcut = choose_shortcut();
  auto clipboard = choose_clipboard();
  std::string line = "Platform: X11, as Wayland is not in use (" + std::string(why_not_wayland) +
                     ") (shortcut: " + shortcut.name +
                     "; keys: XTest; clipboard: " + clipboard.name + ")";
  std::function<void()> panel_item_clicked = (*keys)->panel_click_report();
  auto seams = seams_of(std::move(*keys), std::move(shortcut.seam), std::move(clipboard.seam));
  seams.description.push_back(std::move(line));
  seams.panel_item_clicked = std::move(panel_item_clicked);
  return seams;
}

linux_backend::DesktopSeams x11_desktop_typing_with(std::unique_ptr<platform::KeyInjector> keys) {
  return seams_of(std::move(keys), choose_shortcut().seam, choose_clipboard().seam);
}

}  // namespace tavro::x11_backend
