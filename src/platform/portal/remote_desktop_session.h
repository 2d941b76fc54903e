#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/portal/portal_bus.h"
#include "platform/portal/restore_token_store.h"

namespace tavro::portal {

// Where the user's consent to the remote-desktop session stands.
enum class Consent { kNeeded, kGranted, kRefused };

struct SessionLimits {
  // A plain portal request (a session, the devices) answers at once on a working desktop.
  std::chrono::milliseconds request{std::chrono::seconds(10)};
  // Start may show the consent dialog, which the user has to read and answer.
  std::chrono::milliseconds consent{std::chrono::minutes(2)};
};

// The RemoteDesktop portal's session, with the Clipboard portal inside it when <with_clipboard>:
// keys go in through it, and the clipboard is read and written through it. Starting it shows
// the desktop's consent dialog unless a stored grant is still good. It stays open while the
// program runs, since the desktop drops a clipboard set through it when it ends. Thread-safe.
class RemoteDesktopSession {
 public:
  RemoteDesktopSession(PortalBus& bus, RestoreTokenStore tokens, bool with_clipboard,
                       SessionLimits limits = {});
  ~RemoteDesktopSession();
  RemoteDesktopSession(const RemoteDesktopSession&) = delete;
  RemoteDesktopSession& operator=(const RemoteDesktopSession&) = delete;

  // Starts the session unless it runs: the devices, the clipboard (before Start, as the portal
  // requires, and only from RemoteDesktop 2 on) and the consent. A stored grant that the portal
  // cannot read is dropped and the user asked instead; a No in the dialog is never asked again
  // at once. Blocks the calling thread (never the bus thread) for the dialog.
  PortalResult<void> start();
  // Starts the session for a press unless it runs or the user refused it during this run (only
  // the page asks again then); true when it runs.
  bool ensure_running();

  bool running() const;
  Consent consent() const;
  bool clipboard_enabled() const;
  // The running session's object path; empty when none runs.
  std::string handle() const;
  // Whether <path> is the session that runs or is being started.
  bool owns(std::string_view path) const;
  PortalBus& bus() { return bus_; }

  // Presses (<pressed>) or releases the key with this keysym; false when no session runs or the
  // portal refused it.
  bool notify_keysym(std::uint32_t keysym, bool pressed);

 private:
  PortalResult<void> start_once(const std::optional<std::string>& token);
  void close_session(const std::string& handle);
  void lose_session(const char* why);

  PortalBus& bus_;
  RestoreTokenStore tokens_;
  bool with_clipboard_;
  SessionLimits limits_;
  std::mutex start_mutex_;    // one start at a time
  mutable std::mutex mutex_;  // guards the fields below
  std::string handle_;
  bool running_ = false;
  bool clipboard_enabled_ = false;
  Consent consent_ = Consent::kNeeded;
  unsigned closed_subscription_ = 0;
};

}  // namespace tavro::portal
