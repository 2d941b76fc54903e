#pragma once

#include <functional>
#include <optional>

#include "core/ports/key_injector.h"
#include "platform/portal/remote_desktop_session.h"

namespace tavro::portal {

// Types keys through the RemoteDesktop portal's keysym call, where the compositor offers no
// virtual keyboard (GNOME, KDE). Keysyms, not key codes: Ctrl+C stays Ctrl+C on any layout.
class PortalKeyInjector final : public platform::KeyInjector {
 public:
  // <await_release> waits, bounded, until the shortcut's keys are up; nothing to wait for when
  // it is empty.
  PortalKeyInjector(RemoteDesktopSession& session, std::function<void()> await_release)
      : session_(session), await_release_(std::move(await_release)) {}

  // Types every record, or none when one has no keysym or no session runs (the first press
  // starts one, which may show the consent dialog); answers how many the portal took.
  unsigned submit(std::span<const platform::KeyRecord> records) override;
  const char* platform_name() const override { return "Wayland"; }
  // GNOME passes keys still held by the user into injected ones: Ctrl+C waits for their release.
  // The portal shows no keyboard state, so the releases go out with the chord, without a pause.
  platform::ModifierRelease await_shortcut_release(const platform::StopRequested&) override {
    if (await_release_) await_release_();
    return platform::ModifierRelease::kWithChord;
  }
  // The portal tells nothing about focus or the user's presses, as on the virtual keyboard.
  platform::InputTarget current_target() override { return {}; }

 private:
  RemoteDesktopSession& session_;
  std::function<void()> await_release_;
};

// The keysym that types <virtual_key>; nothing for a key this injector does not type.
std::optional<std::uint32_t> keysym_for(std::uint16_t virtual_key);

}  // namespace tavro::portal
