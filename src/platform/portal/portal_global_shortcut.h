#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/ports/global_shortcut.h"
#include "core/ports/main_loop.h"
#include "platform/portal/portal_bus.h"

namespace tavro::portal {

// How far the desktop has bound the shortcut.
enum class ShortcutBinding {
  kBinding,  // asked, no answer yet (the desktop's dialog may be open)
  kBound,    // an answer listed the shortcut: its keys reach Tavro
  kUnbound,  // every answer came without it, or the portal failed: its keys do nothing
};

// The shortcut through the GlobalShortcuts portal (KDE Plasma, GNOME 48+, Hyprland): the
// desktop owns the keys, and its "Activated" and "Deactivated" signals are the press and the
// release. Binding may show the desktop's own dialog, so it runs on a thread of its own; the
// command trigger works meanwhile and whatever the outcome.
class PortalGlobalShortcut final : public platform::GlobalShortcut {
 public:
  // The handler is called on <main>. <request_limit> bounds each portal request.
  PortalGlobalShortcut(PortalBus& bus, platform::MainLoop& main,
                       std::chrono::milliseconds request_limit);
  ~PortalGlobalShortcut() override;
  PortalGlobalShortcut(const PortalGlobalShortcut&) = delete;
  PortalGlobalShortcut& operator=(const PortalGlobalShortcut&) = delete;

  // Keeps <handler> and starts binding <accelerator> with the portal; the outcome goes to the log.
  tl::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                    platform::ShortcutHandler handler) override;
  // Forgets the handler; the keys then do nothing.
  tl::expected<void, std::string> unregister_all() override;

  // Returns once the portal has said "Deactivated" for the last press, or after <limit>.
  void await_release(std::chrono::milliseconds limit);

  // Where the binding stands now.
  ShortcutBinding binding() const;
  // Calls <listener> on the main loop once the binding has ended either way.
  void on_binding_ended(const std::function<void(ShortcutBinding)>& listener);

 private:
  void bind(const std::string& trigger);
  ShortcutBinding try_bind(const std::string& trigger);
  void on_signal(GVariant* parameters, bool pressed);

  PortalBus& bus_;
  platform::MainLoop& main_;
  std::chrono::milliseconds request_limit_;
  std::thread binder_;
  mutable std::mutex mutex_;  // guards the fields below
  std::condition_variable released_;
  std::string accelerator_;
  platform::ShortcutHandler handler_;
  std::string session_;
  bool held_ = false;
  ShortcutBinding binding_ = ShortcutBinding::kBinding;
  std::function<void(ShortcutBinding)> binding_ended_;
  unsigned activated_ = 0;
  unsigned deactivated_ = 0;
};

// <accelerator> ("CommandOrControl+Shift+R") in the portal's trigger notation ("CTRL+SHIFT+r").
std::string portal_trigger(std::string_view accelerator);

}  // namespace tavro::portal
