#include "platform/linux/session_bus_commands.h"

#include <algorithm>
#include <array>
#include <memory>

#include <gio/gio.h>

#include "platform/linux/glib_support.h"

namespace tavro::linux_backend {
namespace {

constexpr char kInterface[] = "dk.tavro.Commands";
// One error name for each refusal, so that the command can tell them apart.
struct RefusalName {
  shortcut::TriggerRefusal refusal;
  const char* error_name;
  int exit_status;
};
constexpr std::array kRefusalNames{
    RefusalName{shortcut::TriggerRefusal::kStarting, "dk.tavro.Commands.Error.NotReady",
                kExitStarting},
    RefusalName{shortcut::TriggerRefusal::kBusy, "dk.tavro.Commands.Error.Busy", kExitBusy},
    RefusalName{shortcut::TriggerRefusal::kGivenUp, "dk.tavro.Commands.Error.GivenUp",
                kExitGivenUp},
    RefusalName{shortcut::TriggerRefusal::kUnusable, "dk.tavro.Commands.Error.Unusable",
                kExitUnusable},
};
constexpr char kIntrospection[] =
    "<node><interface name='dk.tavro.Commands'>"
    "<method name='CorrectSelection'/>"
    "<method name='ShowSettings'/>"
    "</interface></node>";
// The running program answers at once; only a stuck one takes longer.
constexpr int kCallTimeoutMs = 5000;

std::string object_path_for(std::string_view app_id) {
  std::string path = "/" + std::string(app_id);
  std::ranges::replace(path, '.', '/');
  std::ranges::replace(path, '-', '_');
  return path;
}

using ErrorPtr = glib::Error;

// Calls <method> of the Tavro that owns <app_id> on <bus> without starting one, and drops <bus>;
// the call's error, or none when it was answered.
ErrorPtr call_running(GDBusConnection* bus, std::string_view app_id, const char* method) {
  const std::string name(app_id);
  GError* raw_error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, name.c_str(), object_path_for(app_id).c_str(), kInterface, method, nullptr, nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &raw_error);
  g_object_unref(bus);
  if (reply != nullptr) g_variant_unref(reply);
  return ErrorPtr(raw_error);
}

// Whether <error> says that nobody owns the name called: no Tavro runs.
bool none_runs(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

}  // namespace

struct SessionBusCallbacks {
  static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                          gpointer data) {
    auto* self = static_cast<SessionBusCommands*>(data);
    if (g_strcmp0(method, "ShowSettings") == 0) {
      self->log("Tavro was started again: showing the settings of this one");
      if (auto shown = self->show_settings(); !shown) {
        g_dbus_method_invocation_return_dbus_error(invocation, "dk.tavro.Commands.Error.NotReady",
                                                   shown.error().c_str());
        return;
      }
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    if (g_strcmp0(method, "CorrectSelection") != 0) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
      return;
    }
    self->log("Correct-selection command received");
    if (auto done = self->correct_selection(); !done) {
      const auto& [reason, text] = done.error();
      self->log("Correct-selection command refused: " + text);
      const auto* name = std::ranges::find(kRefusalNames, reason, &RefusalName::refusal);
      g_dbus_method_invocation_return_dbus_error(invocation, name->error_name, text.c_str());
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static void bus_acquired(GDBusConnection* connection, const gchar*, gpointer data) {
    auto* self = static_cast<SessionBusCommands*>(data);
    static const GDBusInterfaceVTable vtable{&method_call, nullptr, nullptr, {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    GError* error = nullptr;
    self->registration_id_ =
        g_dbus_connection_register_object(connection, self->object_path_.c_str(),
                                          node->interfaces[0], &vtable, self, nullptr, &error);
    g_dbus_node_info_unref(node);
    if (self->registration_id_ == 0) {
      self->log(std::string("Correct-selection command unavailable: ") + error->message);
      g_error_free(error);
    }
  }

  static void name_lost(GDBusConnection* connection, const gchar* name, gpointer data) {
    auto* self = static_cast<SessionBusCommands*>(data);
    if (connection == nullptr) {
      self->log("Correct-selection command unavailable: no session bus");
    } else {
      self->log(std::string("Correct-selection command unavailable: another program owns ") + name +
                " on the session bus");
    }
  }
};

SessionBusCommands::SessionBusCommands(std::string app_id, Command correct_selection,
                                       Show show_settings, Log log)
    : app_id_(std::move(app_id)),
      object_path_(object_path_for(app_id_)),
      correct_selection_(std::move(correct_selection)),
      show_settings_(std::move(show_settings)),
      log_(std::move(log)) {
  // No queueing: a second Tavro must not take over the commands when the first one quits.
  owner_id_ = g_bus_own_name(
      G_BUS_TYPE_SESSION, app_id_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      &SessionBusCallbacks::bus_acquired, nullptr, &SessionBusCallbacks::name_lost, this, nullptr);
}

SessionBusCommands::~SessionBusCommands() {
  g_bus_unown_name(owner_id_);
  if (registration_id_ != 0) {
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_unregister_object(bus, registration_id_);
      g_object_unref(bus);
    }
  }
}

tl::expected<void, CommandFailure> request_correct_selection(std::string_view app_id) {
  const auto not_running = [](std::string message) {
    return tl::unexpected(CommandFailure{std::move(message), kExitNotRunning});
  };
  GError* raw_error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error);
  if (bus == nullptr) {
    ErrorPtr error(raw_error);
    return not_running("Tavro is not running: there is no session bus (" +
                       std::string(error->message) + ")");
  }
  ErrorPtr error = call_running(bus, app_id, "CorrectSelection");
  if (!error) return {};
  if (none_runs(error.get())) {
    return not_running("Tavro is not running. Start Tavro, then try again.");
  }
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
      g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)) {
    return not_running("Tavro did not answer within 5 seconds.");
  }
  gchar* remote_name = g_dbus_error_get_remote_error(error.get());
  const std::string remote = remote_name != nullptr ? remote_name : "";
  g_free(remote_name);
  g_dbus_error_strip_remote_error(error.get());
  // A refusal's own sentence says what to do; its status tells the cases apart.
  const auto* refusal = std::ranges::find(kRefusalNames, remote, [](const RefusalName& known) {
    return std::string_view(known.error_name);
  });
  if (refusal != kRefusalNames.end()) {
    return tl::unexpected(CommandFailure{error->message, refusal->exit_status});
  }
  return not_running("Tavro could not correct the selection: " + std::string(error->message));
}

ShowRunning request_show_settings(std::string_view app_id, std::string* why) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return ShowRunning::kNoneRuns;
  ErrorPtr error = call_running(bus, app_id, "ShowSettings");
  if (!error) return ShowRunning::kShown;
  if (none_runs(error.get())) return ShowRunning::kNoneRuns;
  g_dbus_error_strip_remote_error(error.get());
  if (why != nullptr) *why = error->message;
  return ShowRunning::kNoAnswer;
}

}  // namespace tavro::linux_backend
