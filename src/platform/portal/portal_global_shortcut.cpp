#include "platform/portal/portal_global_shortcut.h"

#include <algorithm>
#include <cctype>

namespace tavro::portal {
namespace {

constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kShortcutId = "correct-selection";
constexpr const char* kDescription = "Ret stavningen i den markerede tekst";
// KDE Plasma 5.27 files the shortcut of an app without an app id under the session's token, and
// shows that name in its shortcut settings: a fixed name keeps the keys the user chose there from
// one start to the next, whatever requests came before.
constexpr const char* kSessionToken = "Tavro";

GVariant* token_options(const char* token, const char* session_token = nullptr,
                        GVariant* shortcuts = nullptr) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "handle_token", g_variant_new_string(token));
  if (session_token != nullptr) {
    g_variant_builder_add(&builder, "{sv}", "session_handle_token",
                          g_variant_new_string(session_token));
  }
  if (shortcuts != nullptr) g_variant_builder_add(&builder, "{sv}", "shortcuts", shortcuts);
  return g_variant_builder_end(&builder);
}

// Our one shortcut as the portal lists shortcuts (a(sa{sv})): its id, what it does, and the
// keys we prefer; the desktop picks the final keys.
GVariant* our_shortcuts(const std::string& trigger) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(kDescription));
  g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                        g_variant_new_string(trigger.c_str()));
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&shortcuts, "(s@a{sv})", kShortcutId, g_variant_builder_end(&properties));
  return g_variant_builder_end(&shortcuts);
}

// Whether a ListShortcuts or BindShortcuts answer lists our shortcut: only then do its keys
// reach us.
bool lists_ours(GVariant* results) {
  Variant shortcuts(g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
  if (!shortcuts) return false;
  for (gsize i = 0; i < g_variant_n_children(shortcuts.get()); ++i) {
    const gchar* id = nullptr;
    g_variant_get_child(shortcuts.get(), i, "(&s@a{sv})", &id, nullptr);
    if (g_strcmp0(id, kShortcutId) == 0) return true;
  }
  return false;
}

}  // namespace

std::string portal_trigger(std::string_view accelerator) {
  std::string trigger;
  std::size_t start = 0;
  while (start <= accelerator.size()) {
    const std::size_t end = std::min(accelerator.find('+', start), accelerator.size());
    std::string part(accelerator.substr(start, end - start));
    std::string lower = part;
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string name;
    if (lower == "commandorcontrol" || lower == "cmdorctrl" || lower == "control" ||
        lower == "ctrl") {
      name = "CTRL";
    } else if (lower == "shift") {
      name = "SHIFT";
    } else if (lower == "alt") {
      name = "ALT";
    } else if (lower == "super" || lower == "meta") {
      name = "LOGO";
    } else {
      name = part.size() == 1 ? lower : part;  // a letter key is named by its small letter
    }
    trigger += (trigger.empty() ? "" : "+") + name;
    start = end + 1;
  }
  return trigger;
}

PortalGlobalShortcut::PortalGlobalShortcut(PortalBus& bus, platform::MainLoop& main,
                                           std::chrono::milliseconds request_limit)
    : bus_(bus), main_(main), request_limit_(request_limit) {
  activated_ = bus_.subscribe(kGlobalShortcuts, "Activated", PortalBus::kPortalPath,
                              [this](GVariant* parameters) { on_signal(parameters, true); });
  deactivated_ = bus_.subscribe(kGlobalShortcuts, "Deactivated", PortalBus::kPortalPath,
                                [this](GVariant* parameters) { on_signal(parameters, false); });
  // A portal that leaves sends no "Deactivated": nobody must wait for it.
  bus_.on_portal_gone([this] {
    {
      const std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  });
}

PortalGlobalShortcut::~PortalGlobalShortcut() {
  if (binder_.joinable()) binder_.join();
  bus_.unsubscribe(activated_);
  bus_.unsubscribe(deactivated_);
  if (!session_.empty()) {
    static_cast<void>(bus_.call(session_.c_str(), "org.freedesktop.portal.Session", "Close",
                                nullptr, std::chrono::seconds(5)));
  }
}

tl::expected<void, std::string> PortalGlobalShortcut::register_shortcut(
    std::string_view accelerator, platform::ShortcutHandler handler) {
  const std::lock_guard lock(mutex_);
  accelerator_ = accelerator;
  handler_ = std::move(handler);
  // The desktop keeps the binding for the session's life: bind once, then only the handler
  // changes.
  if (!binder_.joinable()) {
    binder_ = std::thread([this, trigger = portal_trigger(accelerator)] { bind(trigger); });
  }
  return {};
}

void PortalGlobalShortcut::bind(const std::string& trigger) {
  const ShortcutBinding outcome = try_bind(trigger);
  if (outcome == ShortcutBinding::kUnbound) {
    bus_.log(
        "Portal: Ctrl+Shift+R is not bound, so its keys do nothing until the desktop binds them; "
        "the command trigger tavro --correct-selection still works");
  }
  std::function<void(ShortcutBinding)> listener;
  {
    const std::lock_guard lock(mutex_);
    binding_ = outcome;
    listener = binding_ended_;
  }
  if (listener) main_.post([listener, outcome] { listener(outcome); });
}

ShortcutBinding PortalGlobalShortcut::try_bind(const std::string& trigger) {
  const auto failed = [this](const PortalError& error) {
    bus_.log("Portal: the GlobalShortcuts portal did not bind the shortcut (" + error.text + ")");
    return ShortcutBinding::kUnbound;
  };
  // KDE Plasma 5.27 and 6.0 register only what CreateSession carries and ignore BindShortcuts'
  // list; the others take it from BindShortcuts. Both carry it, and only an answer that lists it
  // counts.
  auto created = bus_.request(
      kGlobalShortcuts, "CreateSession",
      [&](const char* token) {
        return g_variant_new("(@a{sv})",
                             token_options(token, kSessionToken, our_shortcuts(trigger)));
      },
      request_limit_);
  if (!created) return failed(created.error());
  const gchar* handle = nullptr;
  if (!g_variant_lookup(created->get(), "session_handle", "&s", &handle) &&
      !g_variant_lookup(created->get(), "session_handle", "&o", &handle)) {
    return failed({PortalFailure::kCallFailed, "CreateSession named no session"});
  }
  const std::string session = handle;
  {
    const std::lock_guard lock(mutex_);
    session_ = session;
  }
  auto listed = bus_.request(
      kGlobalShortcuts, "ListShortcuts",
      [&](const char* token) {
        return g_variant_new("(o@a{sv})", session.c_str(), token_options(token));
      },
      request_limit_);
  if (!listed) return failed(listed.error());
  if (lists_ours(listed->get())) {
    bus_.log("Portal: the desktop holds the shortcut (GlobalShortcuts)");
    return ShortcutBinding::kBound;
  }
  // The desktop may show its own dialog here and pick other keys than we prefer.
  auto bound = bus_.request(
      kGlobalShortcuts, "BindShortcuts",
      [&](const char* token) {
        return g_variant_new("(o@a(sa{sv})s@a{sv})", session.c_str(), our_shortcuts(trigger), "",
                             token_options(token));
      },
      std::max(request_limit_, std::chrono::milliseconds(std::chrono::minutes(2))));
  if (!bound) return failed(bound.error());
  if (!lists_ours(bound->get())) {
    bus_.log("Portal: the desktop answered BindShortcuts without the shortcut correct-selection");
    return ShortcutBinding::kUnbound;
  }
  bus_.log("Portal: the shortcut is bound through the GlobalShortcuts portal (preferred " +
           trigger + ")");
  return ShortcutBinding::kBound;
}

ShortcutBinding PortalGlobalShortcut::binding() const {
  const std::lock_guard lock(mutex_);
  return binding_;
}

void PortalGlobalShortcut::on_binding_ended(const std::function<void(ShortcutBinding)>& listener) {
  ShortcutBinding outcome = ShortcutBinding::kBinding;
  {
    const std::lock_guard lock(mutex_);
    binding_ended_ = listener;
    outcome = binding_;
  }
  // A binding that ended before anyone listened is told at once.
  if (outcome != ShortcutBinding::kBinding && listener) {
    main_.post([listener, outcome] { listener(outcome); });
  }
}

void PortalGlobalShortcut::on_signal(GVariant* parameters, bool pressed) {
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  guint64 timestamp = 0;
  GVariant* options = nullptr;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
  g_variant_unref(options);
  platform::ShortcutHandler handler;
  std::string accelerator;
  {
    const std::lock_guard lock(mutex_);
    if (session_ != session || g_strcmp0(id, kShortcutId) != 0) return;
    held_ = pressed;
    handler = handler_;
    accelerator = accelerator_;
  }
  if (!pressed) released_.notify_all();
  if (!handler) return;
  main_.post([handler, accelerator, pressed] {
    handler(accelerator,
            pressed ? platform::ShortcutState::kPressed : platform::ShortcutState::kReleased);
  });
}

void PortalGlobalShortcut::await_release(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!released_.wait_for(lock, limit, [this] { return !held_; })) {
    bus_.log("Portal: the shortcut's keys were still held after " + describe_limit(limit) +
             "; typing Ctrl+C anyway");
  }
}

tl::expected<void, std::string> PortalGlobalShortcut::unregister_all() {
  const std::lock_guard lock(mutex_);
  handler_ = nullptr;
  return {};
}

}  // namespace tavro::portal
