#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "core/assets/page_assets.h"
#include "core/config/app_config.h"
#include "core/ports/event_emitter.h"
#include "core/ports/main_loop.h"
#include "core/ports/main_window.h"
#include "core/ports/opener.h"
#include "core/window/window_zoom.h"

// The toolkits' own forward declarations, so that users of this header need not include them.
typedef struct _GtkWidget GtkWidget;          // NOLINT(bugprone-reserved-identifier)
typedef struct _WebKitWebView WebKitWebView;  // NOLINT(bugprone-reserved-identifier)

namespace tavro::linux_backend {

// The scheme under which the embedded page is served: tavro://localhost/<path>.
inline constexpr char kPageScheme[] = "tavro";

struct WebviewWindowSettings {
  const config::WindowSettings* window = nullptr;
  std::span<const assets::EmbeddedAsset> page;  // served under the page scheme
  std::string platform;                         // told to the page, which words its texts for it
  std::string cover_colour = "#ffffff";         // the page's background, shown until it has drawn
  std::filesystem::path web_data_dir;           // localStorage and the rest of WebKit's data
  std::filesystem::path web_cache_dir;
  std::filesystem::path zoom_file;  // the zoom that Ctrl+plus and Ctrl+minus chose; none if empty
  bool hardware_acceleration = false;  // off saves memory and renders this page identically
};

// Without hardware acceleration the page is drawn in the web process and reaches this process as
// plain images, yet GTK and WebKit would still load the GL driver here at start: several MiB that
// stay for the whole day. Call before gtk_init, while the process has one thread. The web process
// needs the driver, so the first WebviewWindow hands the environment back before it starts one.
void keep_gl_out_of_this_process(bool hardware_acceleration);

struct WebviewWindowHooks {
  // Receives every message that the page posts, with the function that answers it once.
  std::function<void(const nlohmann::json& message,
                     std::function<void(const nlohmann::json& reply)> send)>
      on_message;
  // Asked on every close request; true refuses the close.
  std::function<bool()> on_close_request;
  // Called each time the page has finished loading.
  std::function<void()> on_page_loaded;
  // Called once the page's web process has ended too often to load the page again.
  std::function<void()> on_page_abandoned;
};

// The main window: a GTK window holding a WebKit view of the embedded page. It is the window
// host (label `main`) and the page's event emitter. Created on the main thread.
class WebviewWindow final : public platform::WindowHost,
                            public platform::MainWindow,
                            public platform::EventEmitter {
 public:
  WebviewWindow(const WebviewWindowSettings& settings, WebviewWindowHooks hooks,
                platform::MainLoop& loop, platform::Opener& opener);
  ~WebviewWindow() override;
  WebviewWindow(const WebviewWindow&) = delete;
  WebviewWindow& operator=(const WebviewWindow&) = delete;

  // Starts loading the window's page; the window stays as it is (hidden when created).
  void load_page();

  platform::MainWindow* find_window(std::string_view label) override;
  platform::WindowResult show() override;
  platform::WindowResult hide() override;
  platform::WindowResult unminimize() override;
  platform::WindowResult set_focus() override;
  void emit(std::string_view event, const nlohmann::json& payload) override;

  // The address of <path> in the embedded page, for example tavro://localhost/index.html.
  static std::string page_url(std::string_view path);

  // For the GTK and WebKit callbacks.
  const WebviewWindowSettings& settings() const { return settings_; }
  const WebviewWindowHooks& hooks() const { return hooks_; }
  platform::Opener& opener() { return opener_; }
  bool minimized = false;
  bool focus_pending = false;      // focus asked for before the window was mapped
  bool fitted_with_frame = false;  // fitted to the screen since the window manager framed it
  // Loads the page again after its web process ended unasked, unless it keeps ending at once.
  void recover_from_ended_web_process();
  // Takes the cover away unless the window was shown again since <generation> was asked for.
  void uncover(unsigned generation);
  // Zooms the page one step in or out, or back to 100 %, fits the window to it and keeps the
  // zoom for the next start.
  void zoom(window::ZoomKey key);
  // Shows <message> in place of the page, which is gone for good: a frozen page whose buttons do
  // nothing would leave the user guessing.
  void show_message_instead_of_page(const std::string& message);
  // Gives the page the user's zoom (WebKit adds the desktop's text scale).
  void show_zoom();
  // Sizes the window for the page at the desktop's text scale and the user's zoom, within the
  // screen's free room.
  void fit_window();

 private:
  void build_view();
  void uncover_after_next_frame(unsigned generation);

  WebviewWindowSettings settings_;
  WebviewWindowHooks hooks_;
  platform::MainLoop& loop_;
  platform::Opener& opener_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* cover_ = nullptr;     // over the view until the page has drawn since it was shown
  GtkWidget* overlay_ = nullptr;   // holds the view, the cover and any message
  unsigned cover_generation_ = 0;  // counts the times the window was shown
  // When the page was last reloaded after its web process ended, and how many times in a row
  // it ended soon after such a reload.
  std::chrono::steady_clock::time_point last_recovery_{};
  int quick_endings_ = 0;
  double user_zoom_ = window::kDefaultZoom;  // Ctrl+plus and Ctrl+minus, on top of the text scale
  unsigned long text_scale_handler_ = 0;     // NOLINT(google-runtime-int): GLib's handler id
};

}  // namespace tavro::linux_backend
