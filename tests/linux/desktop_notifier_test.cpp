// The notifier against a stand-in notification service on a private bus (GTestDBus starts and
// ends its own dbus-daemon per test): what reaches the desktop, the replacing of the last
// notification, and each way the service can fail.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/linux/gdbus_notifier.h"

namespace tavro::linux_backend {
namespace {

using ::testing::HasSubstr;

constexpr char kIntrospection[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/>"
    "</method></interface></node>";

// The desktop's side: owns org.freedesktop.Notifications and notes each Notify; answers ids from
// 7 on, or the D-Bus error <refusal> when that is set.
class StandInService {
 public:
  struct Received {
    std::string app_name;
    guint32 replaces_id;
    std::string summary;
    std::string body;
    std::string desktop_entry;
  };

  explicit StandInService(const std::string& address) {
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{&StandInService::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                      node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    owner_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.Notifications",
                                          G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired, nullptr, this,
                                          nullptr);
  }
  ~StandInService() {
    g_bus_unown_name(owner_);
    g_object_unref(connection_);
  }
  StandInService(const StandInService&) = delete;
  StandInService& operator=(const StandInService&) = delete;

  bool owns_name = false;
  std::vector<Received> received;
  std::optional<std::string> refusal;

 private:
  static void on_acquired(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<StandInService*>(data)->owns_name = true;
  }
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInService*>(data);
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    GVariant* hints = nullptr;
    gint32 expiry = 0;
    g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                  nullptr, &hints, &expiry);
    const gchar* entry = "";
    g_variant_lookup(hints, "desktop-entry", "&s", &entry);
    self->received.push_back({app, replaces, summary, body, entry});
    g_variant_unref(hints);
    if (self->refusal) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 self->refusal->c_str());
      return;
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u)", static_cast<guint32>(6 + self->received.size())));
  }

  GDBusConnection* connection_ = nullptr;
  guint owner_ = 0;
};

class DesktopNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dbus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(dbus_);
    address_ = g_test_dbus_get_bus_address(dbus_);
  }
  void TearDown() override {
    g_test_dbus_down(dbus_);
    g_object_unref(dbus_);
  }

  // Runs the main loop until <condition> holds; false after five seconds.
  template <typename Condition>
  static bool spin_until(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      g_main_context_iteration(nullptr, FALSE);
    }
    return true;
  }

  // Shows <notification> and waits for the answer.
  static std::optional<platform::NotifyResult> notify_and_wait(
      GdbusNotifier& notifier, const platform::Notification& notification) {
    std::optional<platform::NotifyResult> answer;
    notifier.notify(notification, [&](platform::NotifyResult result) { answer = result; });
    spin_until([&] { return answer.has_value(); });
    return answer;
  }

  NotifierSettings settings() const {
    return {.app_name = "Tavro",
            .desktop_entry = "dk.tavro.helper",
            .icon = "",
            .bus_address = address_};
  }

  GTestDBus* dbus_ = nullptr;
  std::string address_;
};

TEST_F(DesktopNotifierTest, EachNotificationReachesTheDesktopAndReplacesTheLastOne) {
  StandInService service(address_);
  ASSERT_TRUE(spin_until([&] { return service.owns_name; }));
  GdbusNotifier notifier(settings());

  const platform::Notification notifications[] = {
      {"2 ord rettet", "skrieve → skrive, teskt → tekst"},
      {"1 ord rettet", "hundn → hunden"},
  };
  for (const auto& notification : notifications) {
    auto answer = notify_and_wait(notifier, notification);
    ASSERT_TRUE(answer.has_value()) << "no answer for " << notification.title;
    EXPECT_TRUE(answer->has_value()) << answer->error();
  }

  ASSERT_EQ(service.received.size(), 2U);
  struct Expected {
    guint32 replaces_id;
    const char* summary;
    const char* body;
  };
  const Expected expected[] = {{0, "2 ord rettet", "skrieve → skrive, teskt → tekst"},
                               {7, "1 ord rettet", "hundn → hunden"}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(service.received[i].app_name, "Tavro");
    EXPECT_EQ(service.received[i].desktop_entry, "dk.tavro.helper");
    EXPECT_EQ(service.received[i].replaces_id, expected[i].replaces_id);
    EXPECT_EQ(service.received[i].summary, expected[i].summary);
    EXPECT_EQ(service.received[i].body, expected[i].body);
  }
}

TEST_F(DesktopNotifierTest, AFailureReachesTheCallerWithTheDesktopsReason) {
  struct Case {
    const char* name;
    bool service_runs;
    const char* reason;  // in the answer's error text
  };
  const Case cases[] = {
      {"no notification service", false, "org.freedesktop.Notifications"},
      {"the service refuses", true, "too many notifications"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<StandInService> service;
    if (c.service_runs) {
      service.emplace(address_);
      service->refusal = "too many notifications";
      ASSERT_TRUE(spin_until([&] { return service->owns_name; }));
    }
    GdbusNotifier notifier(settings());
    auto answer = notify_and_wait(notifier, {"1 ord rettet", "hundn → hunden"});
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->has_value());
    EXPECT_THAT(answer->error(), HasSubstr("Skrivebordsbeskeden kunne ikke vises: "));
    EXPECT_THAT(answer->error(), HasSubstr(c.reason));
  }
}

TEST_F(DesktopNotifierTest, NoBusAnswersLaterWithTheReason) {
  GdbusNotifier notifier({.app_name = "Tavro",
                          .desktop_entry = "dk.tavro.helper",
                          .icon = "",
                          .bus_address = "unix:path=/nonexistent/tavro-bus"});
  bool answered_at_once = false;
  std::optional<platform::NotifyResult> answer;
  notifier.notify({"1 ord rettet", "hundn → hunden"},
                  [&](platform::NotifyResult result) { answer = result; });
  answered_at_once = answer.has_value();
  EXPECT_FALSE(answered_at_once) << "answers come through the main loop";
  ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
  ASSERT_FALSE(answer->has_value());
  EXPECT_THAT(answer->error(), HasSubstr("Skrivebordsbeskeden kunne ikke vises: "));
}

TEST_F(DesktopNotifierTest, AnAnswerAfterTheNotifierIsGoneReachesNobody) {
  StandInService service(address_);
  ASSERT_TRUE(spin_until([&] { return service.owns_name; }));
  bool answered = false;
  {
    GdbusNotifier notifier(settings());
    notifier.notify({"1 ord rettet", "hundn → hunden"},
                    [&](const platform::NotifyResult&) { answered = true; });
  }
  // One more round trip on the bus, so that a reply to the first call (if it went out before
  // the notifier went) has arrived by now.
  GdbusNotifier later(settings());
  ASSERT_TRUE(notify_and_wait(later, {"x", "y"}).has_value());
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace tavro::linux_backend
