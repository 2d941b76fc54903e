#include "platform/linux/webview_window.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/diagnostics/timing_trace.h"

namespace tavro::linux_backend {
namespace {

using nlohmann::json;

// Link clicks that leave the page for the desktop's default handler instead of navigating it.
bool is_external_scheme(std::string_view uri) {
  for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"}) {
    if (uri.starts_with(scheme)) return true;
  }
  return false;
}

bool is_page_uri(std::string_view uri) {
  return uri.starts_with(std::string(kPageScheme) + "://");
}

void serve_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* self = static_cast<WebviewWindow*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = assets::serve_asset(self->settings().page, path != nullptr ? path : "/");
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::move(served->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   served->mime_type.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  gchar* text = jsc_value_to_json(value, 0);
  json message = text != nullptr ? json::parse(text, nullptr, false) : json();
  g_free(text);
  // A reply released unanswered resolves the page's promise to undefined, so it is kept until
  // the answer exists (possibly after a worker thread finished) and then used once.
  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  self->hooks().on_message(message, [reply, context](const json& answer) {
    const std::string answer_text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
    JSCValue* result = jsc_value_new_from_json(context, answer_text.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* self = static_cast<WebviewWindow*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  const bool primary_click = webkit_navigation_action_get_mouse_button(action) == 1 &&
                             (modifiers & (GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK)) == 0;
  // A "_blank" link asks for a new window; Ctrl or Shift asks the same of any link.
  const bool wants_new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                                (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
  if (primary_click && wants_new_window && is_external_scheme(uri)) {
    if (auto opened = self->opener().open_url(uri); !opened) {
      std::cerr << "Kunne ikke åbne " << uri << ": " << opened.error() << '\n';
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The page never leaves its own scheme, and never opens a second window.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_page_uri(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  if (event != WEBKIT_LOAD_FINISHED) return;
  // WebKit sets a newly loaded page back to 100 %: the zoom is given to each page once loaded.
  self->show_zoom();
  diagnostics::trace("page-loaded");
  if (self->hooks().on_page_loaded) self->hooks().on_page_loaded();
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  return self->hooks().on_close_request && self->hooks().on_close_request() ? TRUE : FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<WebviewWindow*>(data)->minimized =
      (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  std::cerr << "The page's web process ended (reason " << static_cast<int>(reason) << ")\n";
  if (reason == WEBKIT_WEB_PROCESS_CRASHED || reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) {
    static_cast<WebviewWindow*>(data)->recover_from_ended_web_process();
  }
}

// Focus asked for before the window was mapped is given once it is: neither the window manager
// nor X can focus a window that is not on screen yet.
void present_now(GtkWidget* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  const guint32 time = gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)
                           ? gdk_x11_get_server_time(gdk_window)
                           : GDK_CURRENT_TIME;
  gtk_window_present_with_time(GTK_WINDOW(window), time);
}

// The cover has the page's background colour, so that covering reads as the page appearing.
gboolean draw_cover(GtkWidget* cover, cairo_t* cr, gpointer data) {
  GdkRGBA colour{1, 1, 1, 1};
  gdk_rgba_parse(&colour, static_cast<WebviewWindow*>(data)->settings().cover_colour.c_str());
  gdk_cairo_set_source_rgba(cr, &colour);
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(cover),
                  gtk_widget_get_allocated_height(cover));
  cairo_fill(cr);
  return TRUE;
}

gboolean on_map_event(GtkWidget* window, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  // Only now is the window manager's frame known: the size fitted before it was a guess.
  if (!self->fitted_with_frame) {
    self->fitted_with_frame = true;
    self->fit_window();
  }
  if (self->focus_pending) {
    self->focus_pending = false;
    present_now(window);
  }
  return FALSE;
}

// The desktop's text scale: Xft.dpi (from XSETTINGS or the X resources) over the 96 dpi that the
// page's sizes are drawn for. "125 %" text is 120 dpi.
double desktop_text_scale() {
  constexpr double kPlainDpi = 96.0;
  constexpr double kDpiUnit = 1024.0;  // GTK gives the dpi in 1024ths
  gint dpi = -1;
  g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &dpi, nullptr);
  return dpi > 0 ? dpi / kDpiUnit / kPlainDpi : 1.0;
}

// The room for the window on its screen: the monitor less the desktop's panels, less what the
// window manager's frame around the window takes (a title bar, here guessed before the window
// has one). Empty when GDK knows no monitor.
window::PixelSize room_for_window(GtkWidget* window) {
  constexpr int kFrameAllowance = 40;
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  GdkMonitor* monitor = gdk_window != nullptr
                            ? gdk_display_get_monitor_at_window(display, gdk_window)
                            : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  window::PixelSize frame{0, kFrameAllowance};
  if (gdk_window != nullptr && gtk_widget_get_mapped(window)) {
    GdkRectangle outer{};
    gdk_window_get_frame_extents(gdk_window, &outer);
    frame = {outer.width - gdk_window_get_width(gdk_window),
             outer.height - gdk_window_get_height(gdk_window)};
  }
  return {area.width - frame.width, area.height - frame.height};
}

// Moves a mapped window that, at <size>, would reach past the free room of its screen back into
// it: it was placed for the size it had before.
void keep_on_screen(GtkWidget* window, window::PixelSize size) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window == nullptr || !gtk_widget_get_mapped(window)) return;
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_window(gtk_widget_get_display(window), gdk_window);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  GdkRectangle outer{};
  gdk_window_get_frame_extents(gdk_window, &outer);
  const int width = size.width + outer.width - gdk_window_get_width(gdk_window);
  const int height = size.height + outer.height - gdk_window_get_height(gdk_window);
  const int x = std::max(area.x, std::min(outer.x, area.x + area.width - width));
  const int y = std::max(area.y, std::min(outer.y, area.y + area.height - height));
  // gtk_window_move places the frame's corner, under the default gravity.
  if (x != outer.x || y != outer.y) gtk_window_move(GTK_WINDOW(window), x, y);
}

// Ctrl+plus (with or without Shift, as "+" lies on "=" on many layouts), Ctrl+minus and Ctrl+0,
// on the main keys and the keypad, zoom the page; everything else goes on to the page.
gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if ((modifiers & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return FALSE;
  std::optional<window::ZoomKey> key;
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      key = window::ZoomKey::kIn;
      break;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      key = window::ZoomKey::kOut;
      break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
      key = window::ZoomKey::kReset;
      break;
    default:
      return FALSE;
  }
  static_cast<WebviewWindow*>(data)->zoom(*key);
  return TRUE;
}

void on_text_scale_changed(GObject*, GParamSpec*, gpointer data) {
  static_cast<WebviewWindow*>(data)->fit_window();
}

// What keep_gl_out_of_this_process set, to be unset again before the web process starts.
std::vector<const char*>& gl_settings_to_undo() {
  static std::vector<const char*> names;
  return names;
}

// Sets <name> for this process alone, unless the user has set it.
void set_until_web_process_starts(const char* name, const char* value) {
  if (g_getenv(name) != nullptr) return;
  g_setenv(name, value, TRUE);
  gl_settings_to_undo().push_back(name);
}

// Unset, not set back: unsetenv frees and reallocates nothing, so a thread reading the environment
// meanwhile reads no freed memory.
void hand_gl_back_to_web_processes() {
  for (const char* name : gl_settings_to_undo()) g_unsetenv(name);
  gl_settings_to_undo().clear();
}

}  // namespace

void keep_gl_out_of_this_process(bool hardware_acceleration) {
  if (hardware_acceleration) return;
  // GTK would look for GL visuals on the display, WebKit for an EGL display. With no EGL vendor to
  // load, WebKit's UI side stays without one; the web process, started with the variable gone,
  // loads the driver it draws with (inheriting it, it finds no EGL display and aborts).
  set_until_web_process_starts("GDK_GL", "disable");
  set_until_web_process_starts("__EGL_VENDOR_LIBRARY_DIRS", "/dev/null");
}

WebviewWindow::WebviewWindow(const WebviewWindowSettings& settings, WebviewWindowHooks hooks,
                             platform::MainLoop& loop, platform::Opener& opener)
    : settings_(settings),
      hooks_(std::move(hooks)),
      loop_(loop),
      opener_(opener),
      label_(settings.window->label) {
  const config::WindowSettings& w = *settings_.window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  const std::string title(w.title);
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(window_), w.decorated);
  // GTK gives a window that is not resizable its content's natural size, and WebKit reports the
  // page's whole height as that: a window first shown after its page loaded would grow to the
  // page (to the screen's height). Equal minimum and maximum sizes fix it at the configured size
  // instead, which window managers also take as "not resizable".
  gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), w.skip_taskbar);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), w.focus_on_show);
  GdkGeometry geometry{};
  geometry.min_width = w.resizable ? w.min_width : w.width;
  geometry.min_height = w.resizable ? w.min_height : w.height;
  geometry.max_width = w.width;
  geometry.max_height = w.height;
  gtk_window_set_geometry_hints(
      GTK_WINDOW(window_), nullptr, &geometry,
      w.resizable ? GDK_HINT_MIN_SIZE : GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  if (w.centered) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map_event), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  if (!settings_.zoom_file.empty()) {
    auto stored = window::read_zoom(settings_.zoom_file);
    if (stored) {
      user_zoom_ = *stored;
    } else {
      std::cerr << "Tavro: the stored zoom is not used: " << stored.error() << '\n';
    }
  }
  build_view();
  // Readers who enlarge the desktop's text get the window enlarged as much, also while it runs.
  text_scale_handler_ = g_signal_connect(gtk_settings_get_default(), "notify::gtk-xft-dpi",
                                         G_CALLBACK(on_text_scale_changed), this);
  fit_window();
}

void WebviewWindow::show_message_instead_of_page(const std::string& message) {
  // White with the text in the page's red, in the window's own widgets: no web process is left
  // to draw anything.
  GtkWidget* panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_signal_connect(panel, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     cairo_set_source_rgb(cr, 1, 1, 1);
                     cairo_paint(cr);
                     return FALSE;
                   }),
                   nullptr);
  GtkWidget* label = gtk_label_new(nullptr);
  gchar* markup = g_markup_printf_escaped(
      "<span size='x-large' weight='bold' foreground='#b42318'>%s</span>", message.c_str());
  gtk_label_set_markup(GTK_LABEL(label), markup);
  g_free(markup);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_widget_set_margin_start(label, 36);
  gtk_widget_set_margin_end(label, 36);
  gtk_box_set_center_widget(GTK_BOX(panel), label);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), panel);
  gtk_widget_show_all(panel);
}

void WebviewWindow::show_zoom() {
  webkit_web_view_set_zoom_level(view_, user_zoom_);
}

void WebviewWindow::fit_window() {
  const config::WindowSettings& w = *settings_.window;
  // WebKit draws the page larger by the text scale itself, on top of the zoom level; the window
  // grows by both.
  const double scale = desktop_text_scale() * user_zoom_;
  const window::PixelSize size = window::fitted_window_size(
      {w.width, w.height}, scale, room_for_window(window_), {w.min_width, w.min_height});
  gtk_window_set_default_size(GTK_WINDOW(window_), size.width, size.height);
  if (gtk_widget_get_realized(window_)) {
    gtk_window_resize(GTK_WINDOW(window_), size.width, size.height);
    keep_on_screen(window_, size);
  }
}

void WebviewWindow::zoom(window::ZoomKey key) {
  user_zoom_ = window::next_zoom(user_zoom_, key);
  show_zoom();
  fit_window();
  if (settings_.zoom_file.empty()) return;
  if (auto stored = window::store_zoom(settings_.zoom_file, user_zoom_); !stored) {
    std::cerr << "Tavro: the zoom is not kept for the next start: " << stored.error() << '\n';
  }
}

void WebviewWindow::build_view() {
  const config::WindowSettings& w = *settings_.window;
  // A persistent data manager, or localStorage is lost at every start.
  // Without a data folder (no HOME) the page still runs, and forgets its storage at exit.
  WebKitWebsiteDataManager* data =
      settings_.web_data_dir.empty()
          ? webkit_website_data_manager_new_ephemeral()
          : webkit_website_data_manager_new("base-data-directory", settings_.web_data_dir.c_str(),
                                            "base-cache-directory", settings_.web_cache_dir.c_str(),
                                            nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // One local page and no browsing: the memory and page caches would only hold copies.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve_page_request, this, nullptr);
  // Secure and CORS-enabled lets the page load its own modules; "local" would break fetch().
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The page words its texts for the desktop (keys, where the tray icon sits), so it learns the
  // platform before any of its own script runs.
  const std::string platform_script =
      "window.__tavroPlatform = " + json(settings_.platform).dump() + ";";
  WebKitUserScript* platform =
      webkit_user_script_new(platform_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, platform);
  webkit_user_script_unref(platform);
  g_signal_connect(content, "script-message-with-reply-received::tavro",
                   G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "tavro", nullptr);

  WebKitSettings* web_settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
  if (!settings_.hardware_acceleration) {
    webkit_settings_set_hardware_acceleration_policy(web_settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content, "settings", web_settings,
                                       nullptr));
  // WebKit has looked for its EGL display by now; the web process starts with the page's load.
  // The network process, started with the context, keeps the settings: it draws nothing.
  hand_gl_back_to_web_processes();
  g_object_unref(web_settings);
  g_object_unref(content);
  g_object_unref(context);
  gtk_widget_set_size_request(GTK_WIDGET(view_), w.min_width, w.min_height);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // The cover lies over the view while the page has not yet drawn a frame since the window was
  // shown, so that a hidden window never shows what its page looked like when it was hidden.
  GtkWidget* overlay = gtk_overlay_new();
  overlay_ = overlay;
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view_));
  // A box, not a drawing area: a widget with an input window of its own would take the clicks
  // meant for the page, and the cover only hides, it never stands in the way.
  cover_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_signal_connect(cover_, "draw", G_CALLBACK(draw_cover), this);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), cover_);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), cover_, TRUE);
  gtk_container_add(GTK_CONTAINER(window_), overlay);
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_widget_show(overlay);
}

WebviewWindow::~WebviewWindow() {
  g_signal_handler_disconnect(gtk_settings_get_default(), text_scale_handler_);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

void WebviewWindow::load_page() {
  webkit_web_view_load_uri(view_, page_url(settings_.window->content).c_str());
}

// The page runs the correction pipeline and holds the shortcut's handler, so a page whose web
// process has died leaves the shortcut doing nothing: it is loaded again, and registers anew. A
// page that dies again within a minute of each of three reloads is given up, and the hook told.
void WebviewWindow::recover_from_ended_web_process() {
  constexpr auto kQuickEnding = std::chrono::minutes(1);
  constexpr int kMaxQuickEndings = 3;
  const auto now = std::chrono::steady_clock::now();
  const bool quick = last_recovery_ != std::chrono::steady_clock::time_point{} &&
                     now - last_recovery_ < kQuickEnding;
  quick_endings_ = quick ? quick_endings_ + 1 : 0;
  if (quick_endings_ >= kMaxQuickEndings) {
    std::cerr << "The page's web process keeps ending; it is not loaded again\n";
    if (hooks_.on_page_abandoned) hooks_.on_page_abandoned();
    return;
  }
  last_recovery_ = now;
  std::cerr << "Loading the page again\n";
  load_page();
}

std::string WebviewWindow::page_url(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  return std::string(kPageScheme) + "://localhost/" + std::string(path);
}

platform::MainWindow* WebviewWindow::find_window(std::string_view label) {
  return label == label_ ? this : nullptr;
}

platform::WindowResult WebviewWindow::show() {
  if (gtk_widget_get_visible(window_)) return {};
  // While hidden the page drew nothing, so the view still holds the frame from before it was
  // hidden (another screen, perhaps, since the page was told to switch). The cover hides that
  // until the page has drawn two frames in the shown window. The request goes through the loop
  // after any event posted before it, so the frames show the page after those events.
  gtk_widget_show(cover_);
  gtk_widget_show(window_);
  const guint generation = ++cover_generation_;
  loop_.post([this, generation] { uncover_after_next_frame(generation); });
  return {};
}

// The page answers once two animation frames have passed: by then it has drawn its current
// state. A page that does not answer (still loading, or stuck) is uncovered after a second.
void WebviewWindow::uncover_after_next_frame(unsigned generation) {
  constexpr guint kLongestCover = 1000;  // ms
  struct Request {
    WebviewWindow* window;
    unsigned generation;
  };
  webkit_web_view_call_async_javascript_function(
      view_,
      "return new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => "
      "done(true))));",
      -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        JSCValue* answer = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, nullptr);
        if (answer != nullptr) g_object_unref(answer);
        request->window->uncover(request->generation);
      },
      new Request{this, generation});
  g_timeout_add(
      kLongestCover,
      [](gpointer data) -> gboolean {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        request->window->uncover(request->generation);
        return G_SOURCE_REMOVE;
      },
      new Request{this, generation});
}

void WebviewWindow::uncover(unsigned generation) {
  if (generation == cover_generation_) gtk_widget_hide(cover_);
}

platform::WindowResult WebviewWindow::hide() {
  focus_pending = false;
  gtk_widget_hide(window_);
  return {};
}

platform::WindowResult WebviewWindow::unminimize() {
  gtk_window_deiconify(GTK_WINDOW(window_));
  minimized = false;
  return {};
}

platform::WindowResult WebviewWindow::set_focus() {
  if (!gtk_widget_get_visible(window_) || minimized) return {};
  if (gtk_window_is_active(GTK_WINDOW(window_))) return {};
  if (gtk_widget_get_mapped(window_)) {
    present_now(window_);
  } else {
    focus_pending = true;
  }
  return {};
}

void WebviewWindow::emit(std::string_view event, const nlohmann::json& payload) {
  // ASCII-only JSON is also a valid JavaScript expression.
  std::string script = "window.__tavroEvent && window.__tavroEvent(" +
                       json(event).dump(-1, ' ', true, json::error_handler_t::replace) + ", " +
                       payload.dump(-1, ' ', true, json::error_handler_t::replace) + ");";
  diagnostics::trace("event-posted", event);
  loop_.post([this, script = std::move(script), name = std::string(event)] {
    diagnostics::trace("event-sent", name);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  });
}

}  // namespace tavro::linux_backend
