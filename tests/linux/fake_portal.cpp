#include "fake_portal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include <gio/gunixfdlist.h>

namespace tavro::test_support {
namespace {

constexpr char kPath[] = "/org/freedesktop/portal/desktop";

constexpr char kIntrospection[] = R"(<node>
<interface name='org.freedesktop.host.portal.Registry'>
  <method name='Register'><arg type='s' direction='in'/><arg type='a{sv}' direction='in'/></method>
  <property name='version' type='u' access='read'/>
</interface>
<interface name='org.freedesktop.portal.RemoteDesktop'>
  <method name='CreateSession'><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>
  <method name='SelectDevices'><arg type='o' direction='in'/><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>
  <method name='Start'><arg type='o' direction='in'/><arg type='s' direction='in'/><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>
  <method name='NotifyKeyboardKeysym'><arg type='o' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='in'/></method>
  <property name='AvailableDeviceTypes' type='u' access='read'/>
  <property name='version' type='u' access='read'/>
</interface>
<interface name='org.freedesktop.portal.Clipboard'>
  <method name='RequestClipboard'><arg type='o' direction='in'/><arg type='a{sv}' direction='in'/></method>
  <method name='SetSelection'><arg type='o' direction='in'/><arg type='a{sv}' direction='in'/></method>
  <method name='SelectionWrite'><arg type='o' direction='in'/><arg type='u' direction='in'/><arg type='h' direction='out'/></method>
  <method name='SelectionWriteDone'><arg type='o' direction='in'/><arg type='u' direction='in'/><arg type='b' direction='in'/></method>
  <method name='SelectionRead'><arg type='o' direction='in'/><arg type='s' direction='in'/><arg type='h' direction='out'/></method>
  <signal name='SelectionOwnerChanged'><arg type='o'/><arg type='a{sv}'/></signal>
  <signal name='SelectionTransfer'><arg type='o'/><arg type='s'/><arg type='u'/></signal>
  <property name='version' type='u' access='read'/>
</interface>
<interface name='org.freedesktop.portal.GlobalShortcuts'>
  <method name='CreateSession'><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>
  <method name='BindShortcuts'><arg type='o' direction='in'/><arg type='a(sa{sv})' direction='in'/><arg type='s' direction='in'/><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>
  <method name='ListShortcuts'><arg type='o' direction='in'/><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>
  <signal name='Activated'><arg type='o'/><arg type='s'/><arg type='t'/><arg type='a{sv}'/></signal>
  <signal name='Deactivated'><arg type='o'/><arg type='s'/><arg type='t'/><arg type='a{sv}'/></signal>
  <property name='version' type='u' access='read'/>
</interface>
</node>)";

constexpr char kRequestIntrospection[] = R"(<node>
<interface name='org.freedesktop.portal.Request'>
  <method name='Close'/>
  <signal name='Response'><arg type='u'/><arg type='a{sv}'/></signal>
</interface>
</node>)";

constexpr char kPortalError[] = "org.freedesktop.portal.Error.Failed";
constexpr char kShortcutId[] = "correct-selection";
// A report that comes StartReport::kLate comes this long after Start's Response.
constexpr unsigned kLateReportMs = 150;

std::string last_name(const char* interface) {
  const std::string name = interface;
  return name.substr(name.rfind('.') + 1);
}

std::string escaped(const std::string& sender) {
  std::string name = sender.substr(sender.front() == ':' ? 1 : 0);
  std::ranges::replace(name, '.', '_');
  return name;
}

std::string token_in(GVariant* options, const char* key) {
  const gchar* token = nullptr;
  if (!g_variant_lookup(options, key, "&s", &token)) return "t";
  return token;
}

GVariant* vardict(const std::function<void(GVariantBuilder*)>& add) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  add(&builder);
  return g_variant_builder_end(&builder);
}

// The ids in a shortcut list (a(sa{sv})); nothing for a null list.
std::vector<std::string> shortcut_ids(GVariant* shortcuts) {
  std::vector<std::string> ids;
  if (shortcuts == nullptr) return ids;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* id = nullptr;
  GVariant* properties = nullptr;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
    ids.emplace_back(id);
    g_variant_unref(properties);
  }
  return ids;
}

GVariant* shortcut_list(const std::vector<std::string>& ids) {
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  for (const auto& id : ids) {
    g_variant_builder_add(&shortcuts, "(s@a{sv})", id.c_str(), vardict([](GVariantBuilder*) {}));
  }
  return g_variant_builder_end(&shortcuts);
}

GVariant* shortcuts_result(const std::vector<std::string>& ids) {
  return vardict([&](GVariantBuilder* b) {
    g_variant_builder_add(b, "{sv}", "shortcuts", shortcut_list(ids));
  });
}

void add_unique(std::vector<std::string>& to, const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    if (std::ranges::find(to, id) == to.end()) to.push_back(id);
  }
}

}  // namespace

struct FakePortal::Callbacks {
  static void method(GDBusConnection*, const gchar* sender, const gchar*, const gchar* interface,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    self->client_ = sender;
    const std::string name = last_name(interface) + "." + method;
    const auto fail = [&](const char* error, const char* message) {
      self->note(name, nullptr);
      g_dbus_method_invocation_return_dbus_error(invocation, error, message);
    };
    if (name == "Registry.Register") {
      if (!self->behaviour_.register_refusal.empty()) {
        return fail(kPortalError, self->behaviour_.register_refusal.c_str());
      }
      self->note(name, nullptr);
      return g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    if (name.starts_with("GlobalShortcuts.")) return shortcuts(self, name, parameters, invocation);
    if (name.starts_with("RemoteDesktop.")) return remote(self, name, parameters, invocation);
    return clipboard(self, name, parameters, invocation);
  }

  // Answers with the Request object's path that the client derives from its handle token, and
  // exports that object until it has answered.
  static std::string request_reply(FakePortal* self, GDBusMethodInvocation* invocation,
                                   GVariant* options) {
    const std::string path = std::string(kPath) + "/request/" + escaped(self->client_) + "/" +
                             token_in(options, "handle_token");
    self->export_request(path);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    return path;
  }

  // Answers CreateSession with the new <session>; takes <options>.
  static void answer_session(FakePortal* self, GDBusMethodInvocation* invocation, GVariant* options,
                             const std::string& session) {
    const std::string path = request_reply(self, invocation, options);
    g_variant_unref(options);
    self->respond_later(path, 0, vardict([&](GVariantBuilder* b) {
                          g_variant_builder_add(b, "{sv}", "session_handle",
                                                g_variant_new_string(session.c_str()));
                        }));
  }

  static void shortcuts(FakePortal* self, const std::string& name, GVariant* parameters,
                        GDBusMethodInvocation* invocation) {
    GVariant* options = g_variant_get_child_value(parameters, g_variant_n_children(parameters) - 1);
    const Behaviour& behaviour = self->behaviour_;
    if (name == "GlobalShortcuts.CreateSession") {
      self->note(name, options);
      const std::string session = std::string(kPath) + "/session/" + escaped(self->client_) + "/" +
                                  token_in(options, "session_handle_token") +
                                  std::to_string(++self->sessions_);
      GVariant* carried = g_variant_lookup_value(options, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
      {
        const std::lock_guard lock(self->mutex_);
        self->shortcut_session_ = session;
        self->create_shortcuts_ = shortcut_ids(carried);
        if (behaviour.binding == Binding::kAtCreate)
          add_unique(self->bound_, self->create_shortcuts_);
      }
      if (carried != nullptr) g_variant_unref(carried);
      return answer_session(self, invocation, options, session);
    }
    GVariant* listed = name == "GlobalShortcuts.BindShortcuts"
                           ? g_variant_get_child_value(parameters, 1)
                           : nullptr;
    self->note(name, listed != nullptr ? listed : options);
    const std::vector<std::string> asked = shortcut_ids(listed);
    if (listed != nullptr) g_variant_unref(listed);
    const std::string path = request_reply(self, invocation, options);
    g_variant_unref(options);
    std::vector<std::string> answer;
    {
      const std::lock_guard lock(self->mutex_);
      if (name == "GlobalShortcuts.BindShortcuts") {
        switch (behaviour.binding) {
          case Binding::kAtBind:
            add_unique(self->bound_, asked);
            break;
          case Binding::kAfterDialog:
            self->pending_bind_ = path;
            self->create_shortcuts_ = asked;
            self->changed_.notify_all();
            return;                 // answered by answer_shortcut_dialog()
          case Binding::kAtCreate:  // the list is ignored: the answer is the session's
          case Binding::kNever:
            break;
        }
      }
      answer = self->bound_;
    }
    self->respond_later(path, 0, shortcuts_result(answer));
  }

  static void remote(FakePortal* self, const std::string& name, GVariant* parameters,
                     GDBusMethodInvocation* invocation) {
    const Behaviour& behaviour = self->behaviour_;
    const bool version_2 = behaviour.remote_desktop_version >= 2;
    if (name == "RemoteDesktop.CreateSession") {
      GVariant* options = g_variant_get_child_value(parameters, 0);
      self->note(name, options);
      const std::string session = std::string(kPath) + "/session/" + escaped(self->client_) + "/" +
                                  token_in(options, "session_handle_token") +
                                  std::to_string(++self->sessions_);
      {
        const std::lock_guard lock(self->mutex_);
        self->remote_session_ = session;
        self->restoring_ = self->remote_started_ = self->session_failed_ = false;
        self->clipboard_requested_ = self->clipboard_enabled_ = self->start_report_sent_ = false;
      }
      return answer_session(self, invocation, options, session);
    }
    if (name == "RemoteDesktop.SelectDevices") {
      GVariant* options = g_variant_get_child_value(parameters, 1);
      const gchar* token = nullptr;
      // Version 1 knows no restore tokens and drops them with persist_mode.
      if (version_2 && g_variant_lookup(options, "restore_token", "&s", &token)) {
        if (!g_uuid_string_is_valid(token)) {
          g_variant_unref(options);
          return fail_call(self, name, invocation, "org.freedesktop.portal.Error.InvalidArgument",
                           "Restore token is not a valid UUID string");
        }
        const std::lock_guard lock(self->mutex_);
        // A token is good once; one the portal does not know is ignored, and the dialog comes.
        const auto known = std::ranges::find(self->issued_tokens_, token);
        self->restoring_ = known != self->issued_tokens_.end() && *known != "";
        if (self->restoring_) *known = "";
      }
      self->note(name, options);
      const std::string path = request_reply(self, invocation, options);
      g_variant_unref(options);
      self->respond_later(path, 0, vardict([](GVariantBuilder*) {}));
      return;
    }
    if (name == "RemoteDesktop.Start") {
      GVariant* options = g_variant_get_child_value(parameters, 2);
      self->note(name, options);
      const std::string path = request_reply(self, invocation, options);
      g_variant_unref(options);
      if (behaviour.start_never_answers) return;
      std::uint32_t response = 0;
      std::string token;
      bool report = false;
      std::vector<std::string> types;
      {
        const std::lock_guard lock(self->mutex_);
        types = self->clipboard_types_;
        const bool dialog = !self->restoring_ && !behaviour.start_without_dialog;
        if (dialog) {
          ++self->dialogs_;
          response = behaviour.start_response;
        }
        // A failed clipboard request failed the whole session.
        if (self->session_failed_) response = 2;
        if (response == 0) {
          self->remote_started_ = true;
          self->clipboard_enabled_ = self->clipboard_requested_;
          report = self->clipboard_enabled_;
          if (version_2) {
            gchar* uuid = g_uuid_string_random();
            token = uuid;
            g_free(uuid);
            self->issued_tokens_.push_back(token);
          }
        }
      }
      // mutter reports the clipboard's owner as soon as the clipboard is enabled.
      if (report && behaviour.start_report == StartReport::kBeforeResponse) {
        self->report_owner(false, types);
      }
      const bool clipboard_enabled = report;
      self->respond_later(path, response, vardict([&](GVariantBuilder* b) {
                            g_variant_builder_add(b, "{sv}", "devices", g_variant_new_uint32(1));
                            if (!version_2) return;  // version 1 answers the devices only
                            g_variant_builder_add(b, "{sv}", "clipboard_enabled",
                                                  g_variant_new_boolean(clipboard_enabled));
                            g_variant_builder_add(b, "{sv}", "restore_token",
                                                  g_variant_new_string(token.c_str()));
                          }));
      if (report && behaviour.start_report == StartReport::kLate) self->report_late();
      return;
    }
    // NotifyKeyboardKeysym
    std::int32_t keysym = 0;
    std::uint32_t state = 0;
    g_variant_get(parameters, "(&o@a{sv}iu)", nullptr, nullptr, &keysym, &state);
    bool started = false;
    {
      const std::lock_guard lock(self->mutex_);
      started = self->remote_started_;
    }
    if (!started) {
      return fail_call(self, name, invocation, kPortalError, "Session is not started");
    }
    if (behaviour.refuse_keysyms) {
      return fail_call(self, name, invocation, kPortalError, "no keyboard");
    }
    self->note(name, nullptr);
    {
      const std::lock_guard lock(self->mutex_);
      self->keysyms_.emplace_back(keysym, state);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static void fail_call(FakePortal* self, const std::string& name,
                        GDBusMethodInvocation* invocation, const char* error, const char* message) {
    self->note(name + " refused", nullptr);
    g_dbus_method_invocation_return_dbus_error(invocation, error, message);
  }

  static void clipboard(FakePortal* self, const std::string& name, GVariant* parameters,
                        GDBusMethodInvocation* invocation) {
    if (name == "Clipboard.RequestClipboard") {
      bool refused = false;
      {
        const std::lock_guard lock(self->mutex_);
        refused = self->behaviour_.remote_desktop_version < 2 || self->remote_started_ ||
                  self->clipboard_requested_;
        self->clipboard_requested_ = !refused;
        self->session_failed_ = self->session_failed_ || refused;
      }
      if (refused) return fail_call(self, name, invocation, kPortalError, "Invalid state");
      self->note(name, nullptr);
      return g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    bool enabled = false;
    {
      const std::lock_guard lock(self->mutex_);
      enabled = self->clipboard_enabled_;
    }
    if (!enabled) {
      return fail_call(self, name, invocation, "org.freedesktop.DBus.Error.AccessDenied",
                       "Clipboard not enabled");
    }
    if (name == "Clipboard.SelectionWrite" || name == "Clipboard.SelectionRead") {
      return pipe_call(self, name, parameters, invocation);
    }
    if (name == "Clipboard.SelectionWriteDone") {
      std::uint32_t serial = 0;
      gboolean success = FALSE;
      g_variant_get(parameters, "(&oub)", nullptr, &serial, &success);
      {
        const std::lock_guard lock(self->mutex_);
        self->write_done_[serial] = success != FALSE;
      }
      self->note(name, nullptr);
      return g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    // SetSelection: the desktop then reports the session as the owner.
    GVariant* options = g_variant_get_child_value(parameters, 1);
    self->note(name, options);
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    self->report_owner(true, {"text/plain;charset=utf-8"});
  }

  static void pipe_call(FakePortal* self, const std::string& name, GVariant* parameters,
                        GDBusMethodInvocation* invocation) {
    self->note(name, nullptr);
    std::array<int, 2> fds{};
    if (pipe2(fds.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    GUnixFDList* list = g_unix_fd_list_new();
    if (name == "Clipboard.SelectionWrite") {
      std::uint32_t serial = 0;
      g_variant_get(parameters, "(&ou)", nullptr, &serial);
      g_unix_fd_list_append(list, fds[1], nullptr);
      close(fds[1]);
      bool leaves = false;
      {
        const std::lock_guard lock(self->mutex_);
        leaves = self->reader_leaves_[serial];
      }
      if (leaves) {
        close(fds[0]);
      } else {
        self->readers_.emplace_back([self, serial, fd = fds[0]] {
          std::string text;
          std::array<char, 4096> buffer{};
          for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) {
            text.append(buffer.data(), static_cast<std::size_t>(n));
          }
          close(fd);
          const std::lock_guard lock(self->mutex_);
          self->transferred_[serial] = text;
        });
      }
    } else {
      g_unix_fd_list_append(list, fds[0], nullptr);
      close(fds[0]);
      const std::lock_guard lock(self->mutex_);
      if (self->clipboard_silent_) {
        self->held_fds_.push_back(fds[1]);  // never written, never closed until the end
      } else {
        const ssize_t written =
            write(fds[1], self->clipboard_text_.data(), self->clipboard_text_.size());
        static_cast<void>(written);
        close(fds[1]);
      }
    }
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0),
                                                            list);
    g_object_unref(list);
  }

  static void request_method(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                             const gchar*, GVariant*, GDBusMethodInvocation* invocation,
                             gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    self->note("Request.Close", nullptr);
    unsigned id = 0;
    {
      const std::lock_guard lock(self->mutex_);
      self->closed_requests_.emplace_back(path);
      id = std::exchange(self->request_objects_[path], 0U);
      if (self->pending_bind_ == path) self->pending_bind_.clear();
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (id != 0) g_dbus_connection_unregister_object(self->connection_, id);
  }

  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                            const gchar* name, GError**, gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    self->note("Properties.Get", nullptr);
    if (g_strcmp0(name, "AvailableDeviceTypes") == 0) return g_variant_new_uint32(7);
    return g_variant_new_uint32(
        last_name(interface) == "RemoteDesktop" ? self->behaviour_.remote_desktop_version : 1);
  }
};

FakePortal::FakePortal(const std::string& bus_address, Behaviour behaviour)
    : behaviour_(std::move(behaviour)) {
  if (behaviour_.list_has_shortcut) bound_.emplace_back(kShortcutId);
  portal_thread_.run([&] {
    connection_ = g_dbus_connection_new_for_address_sync(
        bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection_ == nullptr) throw std::runtime_error("the fake portal cannot reach the bus");
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{&Callbacks::method, &Callbacks::property, nullptr, {}};
    for (GDBusInterfaceInfo** interface = node->interfaces; *interface != nullptr; ++interface) {
      const std::string name = last_name((*interface)->name);
      if ((name == "Registry" && !behaviour_.registry) ||
          (name == "Clipboard" && !behaviour_.clipboard) ||
          (name == "GlobalShortcuts" && !behaviour_.global_shortcuts)) {
        continue;
      }
      registrations_.push_back(g_dbus_connection_register_object(connection_, kPath, *interface,
                                                                 &vtable, this, nullptr, nullptr));
    }
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4U), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  });
}

FakePortal::~FakePortal() {
  portal_thread_.run([this] {
    for (unsigned id : registrations_) g_dbus_connection_unregister_object(connection_, id);
    for (const auto& [path, id] : request_objects_) {
      if (id != 0) g_dbus_connection_unregister_object(connection_, id);
    }
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  });
  portal_thread_.stop();
  for (int fd : held_fds_) close(fd);
  for (auto& reader : readers_) {
    if (reader.joinable()) reader.join();
  }
}

void FakePortal::note(const std::string& call, GVariant* options) {
  {
    const std::lock_guard lock(mutex_);
    calls_.push_back(call);
    if (options != nullptr) {
      gchar* printed = g_variant_print(options, TRUE);
      options_[call] = printed;
      g_free(printed);
    }
  }
  changed_.notify_all();
}

void FakePortal::export_request(const std::string& path) {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kRequestIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable{&Callbacks::request_method, nullptr, nullptr, {}};
  const unsigned id = g_dbus_connection_register_object(
      connection_, path.c_str(), node->interfaces[0], &vtable, this, nullptr, nullptr);
  const std::lock_guard lock(mutex_);
  request_objects_[path] = id;
}

void FakePortal::respond_later(const std::string& request_path, std::uint32_t response,
                               GVariant* results, unsigned delay_ms) {
  // After the method's own reply, as a real portal answers once the user has acted.
  struct Pending {
    FakePortal* self;
    std::string path;
    GVariant* parameters;
  };
  auto* pending = new Pending{this, request_path,
                              g_variant_ref_sink(g_variant_new("(u@a{sv})", response, results))};
  GSource* source = g_timeout_source_new(delay_ms);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        FakePortal* self = p->self;
        unsigned id = 0;
        {
          const std::lock_guard lock(self->mutex_);
          id = std::exchange(self->request_objects_[p->path], 0U);
        }
        // A Request that the client closed answers nothing.
        if (id != 0) {
          g_dbus_connection_emit_signal(self->connection_, self->client_.c_str(), p->path.c_str(),
                                        "org.freedesktop.portal.Request", "Response", p->parameters,
                                        nullptr);
          g_dbus_connection_unregister_object(self->connection_, id);
        }
        g_variant_unref(p->parameters);
        return G_SOURCE_REMOVE;
      },
      pending, nullptr);
  g_source_attach(source, portal_thread_.context());
  g_source_unref(source);
}

void FakePortal::report_owner(bool session_is_owner, const std::vector<std::string>& types) {
  const std::string session = remote_session();
  if (session.empty()) return;  // no session hears of the clipboard
  std::vector<const char*> names;
  for (const auto& type : types) names.push_back(type.c_str());
  GVariant* parameters =
      g_variant_new("(o@a{sv})", session.c_str(), vardict([&](GVariantBuilder* b) {
                      g_variant_builder_add(b, "{sv}", "mime_types",
                                            g_variant_new_strv(names.data(), names.size()));
                      g_variant_builder_add(b, "{sv}", "session_is_owner",
                                            g_variant_new_boolean(session_is_owner));
                    }));
  g_dbus_connection_emit_signal(connection_, nullptr, kPath, "org.freedesktop.portal.Clipboard",
                                "SelectionOwnerChanged", parameters, nullptr);
  if (!session_is_owner) {
    {
      const std::lock_guard lock(mutex_);
      start_report_sent_ = true;
    }
    changed_.notify_all();
  }
}

void FakePortal::report_late() {
  GSource* source = g_timeout_source_new(kLateReportMs);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<FakePortal*>(data);
        std::vector<std::string> types;
        {
          const std::lock_guard lock(self->mutex_);
          types = self->clipboard_types_;
        }
        self->report_owner(false, types);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(source, portal_thread_.context());
  g_source_unref(source);
}

void FakePortal::emit(const char* interface, const char* signal, GVariant* parameters) {
  g_variant_ref_sink(parameters);
  portal_thread_.run([&] {
    g_dbus_connection_emit_signal(connection_, nullptr, kPath, interface, signal, parameters,
                                  nullptr);
  });
  g_variant_unref(parameters);
}

std::vector<std::string> FakePortal::calls() {
  const std::lock_guard lock(mutex_);
  return calls_;
}

bool FakePortal::wait_for_call(const std::string& method, std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
    return static_cast<std::size_t>(std::ranges::count(calls_, method)) >= count;
  });
}

std::string FakePortal::last_options(const std::string& method) {
  const std::lock_guard lock(mutex_);
  return options_[method];
}

std::vector<std::pair<std::int32_t, std::uint32_t>> FakePortal::keysyms() {
  const std::lock_guard lock(mutex_);
  return keysyms_;
}

std::map<std::uint32_t, bool> FakePortal::write_done() {
  const std::lock_guard lock(mutex_);
  return write_done_;
}

std::map<std::uint32_t, std::string> FakePortal::transferred() {
  for (auto& reader : readers_) {
    if (reader.joinable()) reader.join();
  }
  const std::lock_guard lock(mutex_);
  return transferred_;
}

std::string FakePortal::remote_session() {
  const std::lock_guard lock(mutex_);
  return remote_session_;
}

std::string FakePortal::shortcut_session() {
  const std::lock_guard lock(mutex_);
  return shortcut_session_;
}

void FakePortal::request_transfer(std::uint32_t serial, bool reader_leaves) {
  {
    const std::lock_guard lock(mutex_);
    reader_leaves_[serial] = reader_leaves;
  }
  emit("org.freedesktop.portal.Clipboard", "SelectionTransfer",
       g_variant_new("(osu)", remote_session().c_str(), "text/plain;charset=utf-8", serial));
}

unsigned FakePortal::dialogs() {
  const std::lock_guard lock(mutex_);
  return dialogs_;
}

std::vector<std::string> FakePortal::issued_tokens() {
  const std::lock_guard lock(mutex_);
  return issued_tokens_;
}

std::vector<std::string> FakePortal::closed_requests() {
  const std::lock_guard lock(mutex_);
  return closed_requests_;
}

void FakePortal::other_owner(const std::string& text, std::vector<std::string> types, bool silent) {
  {
    const std::lock_guard lock(mutex_);
    clipboard_text_ = text;
    clipboard_silent_ = silent;
    clipboard_types_ = types;
  }
  portal_thread_.run([&] { report_owner(false, types); });
}

bool FakePortal::shortcut_signal(bool pressed) {
  {
    const std::lock_guard lock(mutex_);
    if (std::ranges::find(bound_, kShortcutId) == bound_.end()) return false;
  }
  emit("org.freedesktop.portal.GlobalShortcuts", pressed ? "Activated" : "Deactivated",
       g_variant_new("(ost@a{sv})", shortcut_session().c_str(), kShortcutId, guint64{0},
                     vardict([](GVariantBuilder*) {})));
  return true;
}

void FakePortal::answer_shortcut_dialog(std::uint32_t response) {
  std::string path;
  std::vector<std::string> answer;
  {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !pending_bind_.empty(); });
    path = std::exchange(pending_bind_, std::string());
    if (response == 0) add_unique(bound_, create_shortcuts_);
    answer = bound_;
  }
  if (path.empty()) return;
  portal_thread_.run([&] {
    respond_later(path, response, response == 0 ? shortcuts_result(answer) : vardict([](auto) {}));
  });
}

void FakePortal::end_remote_session() {
  std::string session;
  {
    const std::lock_guard lock(mutex_);
    session = remote_session_;
    remote_started_ = clipboard_enabled_ = false;
  }
  portal_thread_.run([&] {
    g_dbus_connection_emit_signal(connection_, nullptr, session.c_str(),
                                  "org.freedesktop.portal.Session", "Closed",
                                  g_variant_new("(@a{sv})", vardict([](auto) {})), nullptr);
  });
}

bool FakePortal::wait_for_start_report() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return start_report_sent_; });
}

void FakePortal::leave() {
  portal_thread_.run([this] {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", "org.freedesktop.portal.Desktop"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  });
}

}  // namespace tavro::test_support
