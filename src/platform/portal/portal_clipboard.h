#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ports/clipboard.h"
#include "core/ports/main_loop.h"
#include "platform/portal/remote_desktop_session.h"

namespace tavro::portal {

// The CLIPBOARD selection through the Clipboard portal inside the remote-desktop session, where
// the compositor offers no data-control (GNOME 45+, KDE): read and written without focus. Text
// that Tavro wrote stays offered until another program takes the clipboard over, and every
// request to paste it is answered, with the text or with a refusal.
class PortalClipboard final : public platform::Clipboard {
 public:
  // Read replies go to <main>.
  PortalClipboard(RemoteDesktopSession& session, platform::MainLoop& main);
  ~PortalClipboard() override;
  PortalClipboard(const PortalClipboard&) = delete;
  PortalClipboard& operator=(const PortalClipboard&) = delete;

  void read_text(std::chrono::milliseconds limit, platform::ClipboardTextReply reply) override;
  tl::expected<void, std::string> write_text(std::string_view text) override;
  // Starts the session if need be: the clipboard's changes are seen only inside one. The owner
  // that the portal reports as the session starts counts as the content before the copy, also
  // when the report comes after the start; the mark waits for it, bounded.
  platform::ClipboardMark content_mark() override;
  bool wait_for_new_content(platform::ClipboardMark mark, std::chrono::milliseconds limit) override;

 private:
  void on_owner_changed(GVariant* parameters);
  void on_transfer(GVariant* parameters);
  void write_done(const std::string& session, std::uint32_t serial, const char* failure);
  std::string missing_access() const;

  RemoteDesktopSession& session_;
  PortalBus& bus_;
  platform::MainLoop& main_;
  unsigned owner_changed_ = 0;
  unsigned transfer_ = 0;
  std::mutex mutex_;  // guards the fields below
  std::condition_variable changed_;
  std::shared_ptr<const std::string> owned_;  // our text while we own the clipboard
  std::vector<std::string> offered_types_;    // what the current owner offers
  std::uint64_t changes_ = 0;                 // owner changes to others seen so far
  std::string start_reported_;                // the session whose start report has come
};

}  // namespace tavro::portal
