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

}  // namespace

struct FakePortal::Callbacks {
  static void method(GDBusConnection*, const gchar* sender, const gchar*, const gchar* interface,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    self->client_ = sender;
    const std::string name = last_name(interface) + "." + method;
    const std::string request_base = std::string(kPath) + "/request/" + escaped(sender) + "/";
    const auto request_reply = [&](GVariant* options) {
      const std::string path = request_base + token_in(options, "handle_token");
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
      return path;
    };

    if (name == "Registry.Register") {
      self->note(name, nullptr);
      return g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    if (name == "RemoteDesktop.CreateSession" || name == "GlobalShortcuts.CreateSession") {
      GVariant* options = g_variant_get_child_value(parameters, 0);
      self->note(name, options);
      const std::string session = std::string(kPath) + "/session/" + escaped(sender) + "/" +
                                  token_in(options, "session_handle_token") +
                                  std::to_string(++self->sessions_);
      {
        const std::lock_guard lock(self->mutex_);
        (name.starts_with("Remote") ? self->remote_session_ : self->shortcut_session_) = session;
      }
      const std::string path = request_reply(options);
      g_variant_unref(options);
      self->respond_later(path, 0, vardict([&](GVariantBuilder* b) {
                            g_variant_builder_add(b, "{sv}", "session_handle",
                                                  g_variant_new_string(session.c_str()));
                          }));
      return;
    }
    if (name == "RemoteDesktop.SelectDevices") {
      GVariant* options = g_variant_get_child_value(parameters, 1);
      self->note(name, options);
      self->token_sent_ = g_variant_lookup_value(options, "restore_token", nullptr) != nullptr;
      const std::string path = request_reply(options);
      g_variant_unref(options);
      self->respond_later(path, 0, vardict([](GVariantBuilder*) {}));
      return;
    }
    if (name == "RemoteDesktop.Start") {
      GVariant* options = g_variant_get_child_value(parameters, 2);
      self->note(name, options);
      const std::string path = request_reply(options);
      g_variant_unref(options);
      if (self->behaviour_.start_never_answers) return;
      std::uint32_t response = self->behaviour_.start_response;
      if (self->behaviour_.refuse_restore_token && self->token_sent_) response = 2;
      const std::string token = "grant-" + std::to_string(self->sessions_);
      self->respond_later(
          path, response, vardict([&](GVariantBuilder* b) {
            g_variant_builder_add(b, "{sv}", "devices", g_variant_new_uint32(1));
            g_variant_builder_add(b, "{sv}", "clipboard_enabled",
                                  g_variant_new_boolean(self->behaviour_.clipboard));
            g_variant_builder_add(b, "{sv}", "restore_token", g_variant_new_string(token.c_str()));
          }));
      return;
    }
    if (name == "RemoteDesktop.NotifyKeyboardKeysym") {
      std::int32_t keysym = 0;
      std::uint32_t state = 0;
      g_variant_get(parameters, "(&o@a{sv}iu)", nullptr, nullptr, &keysym, &state);
      self->note(name, nullptr);
      if (self->behaviour_.refuse_keysyms) {
        return g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.portal.Error.Failed", "no keyboard");
      }
      {
        const std::lock_guard lock(self->mutex_);
        self->keysyms_.emplace_back(keysym, state);
      }
      return g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    if (name == "Clipboard.SelectionWrite" || name == "Clipboard.SelectionRead") {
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
      return;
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
    if (name == "GlobalShortcuts.ListShortcuts" || name == "GlobalShortcuts.BindShortcuts") {
      GVariant* options =
          g_variant_get_child_value(parameters, g_variant_n_children(parameters) - 1);
      if (name == "GlobalShortcuts.BindShortcuts") {
        GVariant* shortcuts = g_variant_get_child_value(parameters, 1);
        self->note(name, shortcuts);
        g_variant_unref(shortcuts);
      } else {
        self->note(name, options);
      }
      const std::string path = request_reply(options);
      g_variant_unref(options);
      const bool listed =
          name == "GlobalShortcuts.ListShortcuts" && self->behaviour_.list_has_shortcut;
      self->respond_later(path, 0, vardict([&](GVariantBuilder* b) {
                            GVariantBuilder shortcuts;
                            g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
                            if (listed) {
                              g_variant_builder_add(&shortcuts, "(s@a{sv})", "correct-selection",
                                                    vardict([](GVariantBuilder*) {}));
                            }
                            g_variant_builder_add(b, "{sv}", "shortcuts",
                                                  g_variant_builder_end(&shortcuts));
                          }));
      return;
    }
    // RequestClipboard, SetSelection and the rest only need noting.
    GVariant* options =
        g_variant_n_children(parameters) > 1 ? g_variant_get_child_value(parameters, 1) : nullptr;
    self->note(name, options);
    if (options != nullptr) g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                            const gchar* name, GError**, gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    self->note("Properties.Get", nullptr);
    if (g_strcmp0(name, "AvailableDeviceTypes") == 0) return g_variant_new_uint32(7);
    return g_variant_new_uint32(last_name(interface) == "RemoteDesktop" ? 2 : 1);
  }
};

FakePortal::FakePortal(const std::string& bus_address, Behaviour behaviour)
    : behaviour_(behaviour) {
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

void FakePortal::respond_later(const std::string& request_path, std::uint32_t response,
                               GVariant* results) {
  // After the method's own reply, as a real portal answers once the user has acted.
  struct Pending {
    FakePortal* self;
    std::string path;
    GVariant* parameters;
  };
  auto* pending = new Pending{this, request_path,
                              g_variant_ref_sink(g_variant_new("(u@a{sv})", response, results))};
  GSource* source = g_timeout_source_new(10);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        g_dbus_connection_emit_signal(p->self->connection_, p->self->client_.c_str(),
                                      p->path.c_str(), "org.freedesktop.portal.Request", "Response",
                                      p->parameters, nullptr);
        g_variant_unref(p->parameters);
        return G_SOURCE_REMOVE;
      },
      pending, nullptr);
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

void FakePortal::other_owner(const std::string& text, std::vector<std::string> types, bool silent) {
  {
    const std::lock_guard lock(mutex_);
    clipboard_text_ = text;
    clipboard_silent_ = silent;
  }
  std::vector<const char*> names;
  for (const auto& type : types) names.push_back(type.c_str());
  emit("org.freedesktop.portal.Clipboard", "SelectionOwnerChanged",
       g_variant_new("(o@a{sv})", remote_session().c_str(), vardict([&](GVariantBuilder* b) {
                       g_variant_builder_add(b, "{sv}", "mime_types",
                                             g_variant_new_strv(names.data(), names.size()));
                       g_variant_builder_add(b, "{sv}", "session_is_owner",
                                             g_variant_new_boolean(FALSE));
                     })));
}

void FakePortal::shortcut_signal(bool pressed) {
  emit("org.freedesktop.portal.GlobalShortcuts", pressed ? "Activated" : "Deactivated",
       g_variant_new("(ost@a{sv})", shortcut_session().c_str(), "correct-selection", guint64{0},
                     vardict([](GVariantBuilder*) {})));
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
