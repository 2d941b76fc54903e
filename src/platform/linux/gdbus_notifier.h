#pragma once

#include <memory>
#include <string>

#include "core/ports/desktop_notifier.h"

typedef struct _GDBusConnection GDBusConnection;  // NOLINT(bugprone-reserved-identifier)
typedef struct _GCancellable GCancellable;        // NOLINT(bugprone-reserved-identifier)

namespace tavro::linux_backend {

struct NotifierSettings {
  std::string app_name;       // shown by the desktop as the sender
  std::string desktop_entry;  // the application's id, for the desktop's icon and grouping
  std::string icon;           // an icon name or file path; empty for none
  std::string bus_address;    // the bus to use; empty for the session bus
};

// Desktop notifications through org.freedesktop.Notifications on D-Bus (GDBus). The bus is
// reached at the first notification, so a desktop without one costs nothing until then.
class GdbusNotifier final : public platform::DesktopNotifier {
 public:
  explicit GdbusNotifier(NotifierSettings settings);
  ~GdbusNotifier() override;
  GdbusNotifier(const GdbusNotifier&) = delete;
  GdbusNotifier& operator=(const GdbusNotifier&) = delete;

  // Answers <done> through the main loop; once the notifier is gone, no answer comes.
  void notify(const platform::Notification& notification, platform::NotifyDone done) override;

  // The shared part that answers outlive the notifier with.
  struct Shown;

 private:
  tl::expected<GDBusConnection*, std::string> connection();

  NotifierSettings settings_;
  GDBusConnection* connection_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::shared_ptr<Shown> shown_;
};

}  // namespace tavro::linux_backend
