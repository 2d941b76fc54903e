#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>
#include <tl/expected.hpp>

#include "platform/linux/glib_support.h"
#include "platform/portal/loop_thread.h"

namespace tavro::portal {

// How a portal call ended when it brought no result.
enum class PortalFailure {
  kRefused,     // the user said no (response 1)
  kEnded,       // the desktop ended the dialog some other way (response 2)
  kNoAnswer,    // nothing came back within the bound
  kGone,        // the portal service left the bus
  kCallFailed,  // the call itself was refused (unknown method, bad session...)
};

struct PortalError {
  PortalFailure failure = PortalFailure::kCallFailed;
  std::string text;  // for the log: what failed, in words
};

using glib::Variant;

template <class T>
using PortalResult = tl::expected<T, PortalError>;

// A private connection to the bus that the desktop portal lives on, served by a thread of its own
// so that the portal's signals arrive while the GTK loop or a worker waits. Calls may come from
// any thread but that one; every wait on the portal is bounded.
class PortalBus {
 public:
  using Log = std::function<void(std::string_view line)>;
  static constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
  static constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

  // Connects to <address>, or to the session bus when it is empty; fails when no bus answers.
  static tl::expected<std::unique_ptr<PortalBus>, std::string> connect(const std::string& address,
                                                                       Log log);
  ~PortalBus();
  PortalBus(const PortalBus&) = delete;
  PortalBus& operator=(const PortalBus&) = delete;

  GDBusConnection* connection() const { return connection_; }
  // Whether the portal service is on the bus now.
  bool portal_present();
  // The interface's "version" property; 0 when the portal does not offer it.
  std::uint32_t interface_version(const char* interface);
  // A property of an interface on the portal object; nullptr when it cannot be read.
  Variant property(const char* interface, const char* name);

  // Calls <method> and waits up to <limit> for its reply; <args> is consumed.
  PortalResult<Variant> call(const char* path, const char* interface, const char* method,
                             GVariant* args, std::chrono::milliseconds limit,
                             GUnixFDList** fds_out = nullptr);
  // Calls a portal method that answers through a Request object: <make_args> builds the
  // arguments around the handle token it is given. Waits up to <limit> for the Response; a
  // Response other than 0 or a portal that leaves ends the wait with the failure.
  PortalResult<Variant> request(const char* interface, const char* method,
                                const std::function<GVariant*(const char* token)>& make_args,
                                std::chrono::milliseconds limit);

  using SignalHandler = std::function<void(GVariant* parameters)>;
  // Hears <signal> of <interface> from the portal on the bus thread; answers an id for
  // unsubscribe(). <path> empty means any object.
  unsigned subscribe(const char* interface, const char* signal, const std::string& path,
                     SignalHandler handler);
  void unsubscribe(unsigned id);

  // Runs <work> on the bus thread and returns once it ran; so runs all that was queued before.
  void run_on_bus_thread(const std::function<void()>& work);
  // Runs <work> on the bus thread soon; returns at once.
  void post(std::function<void()> work);
  // The bus thread's main context, for sources that belong with the portal's signals.
  GMainContext* context() const { return bus_thread_.context(); }

  // Adds <on_gone>, called on the bus thread when the portal leaves the bus; it must outlive
  // this bus or the portal.
  void on_portal_gone(std::function<void()> on_gone);

  // Registers the app id with the host registry where the portal has one, so that newer portals
  // accept sessions from an unsandboxed program; once per connection.
  tl::expected<void, std::string> register_app_id(const std::string& app_id);

  void log(std::string_view line) const {
    if (log_) log_(line);
  }

 private:
  PortalBus(GDBusConnection* connection, Log log);
  void portal_vanished();

  GDBusConnection* connection_;
  Log log_;
  unsigned name_watch_ = 0;
  std::uint64_t next_token_ = 0;
  std::mutex mutex_;  // guards the fields below
  std::condition_variable changed_;
  bool present_ = false;
  bool seen_ = false;
  std::uint64_t departures_ = 0;
  bool registered_ = false;
  std::vector<std::function<void()>> on_gone_;
  LoopThread bus_thread_;  // last: it serves the fields above
};

// A duration as the log says it: "5 s" or "250 ms".
std::string describe_limit(std::chrono::milliseconds limit);

}  // namespace tavro::portal
