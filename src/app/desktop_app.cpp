#include "app/desktop_app.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include <gtk/gtk.h>
#include <malloc.h>
#include <pthread.h>

#include "core/commands/host_command_bodies.h"
#include "core/commands/shell_services.h"
#include "core/config/app_config.h"
#include "core/correction/local_service.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/diagnostics/written_files.h"
#include "core/host/warm_thread_runner.h"
#include "core/io/file_io.h"
#include "core/shortcut/triggerable_shortcut.h"
#include "core/tray/tray_menu.h"
#include "core/tray/tray_status.h"
#include "core/update/updater.h"
#include "core/window/main_window_control.h"
#include "core/window/onboarding.h"
#include "core/window/startup_routine.h"
#include "platform/linux/gdbus_notifier.h"
#include "platform/linux/gio_opener.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/gnome_custom_shortcut.h"
#include "platform/linux/linux_process_control.h"
#include "platform/linux/session_bus_commands.h"
#include "platform/linux/tray_host_presence.h"
#include "platform/linux/webview_window.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/linux/xdg_folders.h"

namespace tavro::app {
namespace {

constexpr std::size_t kConfigurationStack = std::size_t{8} * 1024 * 1024;
constexpr int kPanicStatus = 101;
// Blocks from this size up are mapped on their own and go back to the system when freed. Left to
// itself glibc raises the threshold after the first large free, and start-up's large buffers then
// stay in the heap for the rest of the day.
constexpr int kMmapThreshold = 128 * 1024;
// Long enough after the page has loaded for its start-up commands to be done.
constexpr guint kTrimDelaySeconds = 2;

// The window exists only once the loop runs, but the application handle is built before: this
// slot stands in for it and forwards to it once it is there.
class WindowSlot final : public platform::WindowHost, public platform::EventEmitter {
 public:
  platform::MainWindow* find_window(std::string_view label) override {
    return window ? window->find_window(label) : nullptr;
  }
  void emit(std::string_view event, const nlohmann::json& payload) override {
    if (window) window->emit(event, payload);
  }
  std::unique_ptr<linux_backend::WebviewWindow> window;
};

// Everything the shell is started with; built once, on the configuration thread.
struct ShellConfiguration {
  const config::AppConfig* app = nullptr;
  std::span<const assets::EmbeddedAsset> page;
};

ShellConfiguration build_configuration(std::span<const assets::EmbeddedAsset> page) {
  const config::AppConfig& app = config::app_config();
  const std::string entry = "/" + std::string(app.main_window.content);
  if (auto served = assets::serve_asset(page, entry); !served || served->path != entry) {
    throw std::runtime_error("the embedded page has no " + entry);
  }
  return {&app, page};
}

struct ConfigurationJob {
  std::span<const assets::EmbeddedAsset> page;
  std::optional<ShellConfiguration> result;
  std::string failure;
};

// Builds the configuration on its own thread with an 8 MiB stack and waits for it. Any failure
// is fatal, as a build without a valid configuration cannot show anything.
ShellConfiguration build_configuration_on_large_stack(std::span<const assets::EmbeddedAsset> page) {
  ConfigurationJob job{page, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_t thread;
  const bool created = pthread_attr_setstacksize(&attributes, kConfigurationStack) == 0 &&
                       pthread_create(
                           &thread, &attributes,
                           [](void* data) -> void* {
                             auto* job = static_cast<ConfigurationJob*>(data);
                             try {
                               job->result = build_configuration(job->page);
                             } catch (const std::exception& error) {
                               job->failure = error.what();
                             }
                             return nullptr;
                           },
                           &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) {
    std::cerr << "unable to create thread with 8MiB stack\n";
    std::_Exit(kPanicStatus);
  }
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::cerr << "Tavro: the configuration failed during creation: " << job.failure << '\n';
    std::_Exit(kPanicStatus);
  }
  return *job.result;
}

std::filesystem::path path_in(const tl::expected<std::filesystem::path, std::string>& base,
                              const char* name) {
  return base ? *base / name : std::filesystem::path();
}

// A subfolder of <base> for WebKit's storage or cache, made the user's alone (0700) with <base>
// before WebKit writes into it; empty when <base> is unknown.
std::filesystem::path private_subfolder(
    const tl::expected<std::filesystem::path, std::string>& base, const char* name) {
  if (!base) return {};
  auto path = path_in(base, name);
  for (const auto& folder : {*base, path}) {
    if (auto made = io::make_private_folder(folder); !made) {
      std::cerr << "Tavro: cannot make " << folder.string()
                << " private: " << made.error().message() << '\n';
    }
  }
  return path;
}

// The desktop's access, with whether a panel shows the tray icon, asked anew each time: a panel
// may come up after Tavro at login.
class TrayAwareAccess final : public platform::DesktopAccess {
 public:
  explicit TrayAwareAccess(platform::DesktopAccess& access) : access_(access) {}
  platform::DesktopAccessReport report() override {
    auto report = access_.report();
    report.tray = linux_backend::tray_host_present() ? "present" : "absent";
    return report;
  }
  tl::expected<std::string, platform::InputAccessFailure> request_input_access() override {
    return access_.request_input_access();
  }

 private:
  platform::DesktopAccess& access_;
};

// Shows a lasting condition at once unless a run is showing its progress; the run's end then
// shows it in place of "ready".
void show_lasting_status(tray::TrayStatus& status, std::string_view value) {
  if (status.animating()) return;
  if (auto shown = status.show(value); !shown) {
    std::cerr << "Kunne ikke opdatere tray-status: " << shown.error() << '\n';
  }
}

// Readies GTK for this process; false when no display can be opened.
bool start_gtk(const std::string& app_id, bool hardware_acceleration) {
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  linux_backend::keep_gl_out_of_this_process(hardware_acceleration);
  // The window's Wayland app id and X11 class: the desktop matches it to dk.tavro.helper.desktop
  // for the name and icon it shows.
  g_set_prgname(app_id.c_str());
  // The command line is never read: a start at login and a start by the user are the same.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::cerr << "Tavro: cannot open the display\n";
    return false;
  }
  gtk_window_set_default_icon_name(app_id.c_str());
  return true;
}

// `tavro --correct-selection` from a desktop's key binding acts as a press of the shortcut, and
// a second start of Tavro shows this one's settings instead of running beside it.
linux_backend::SessionBusCommands serve_bus_commands(const std::string& app_id,
                                                     shortcut::TriggerableShortcut& shortcuts,
                                                     const std::string& unusable,
                                                     const StateRegistry& state,
                                                     const linux_backend::XdgFolders& folders) {
  using Refusal = linux_backend::SessionBusCommands::Refusal;
  return linux_backend::SessionBusCommands(
      app_id,
      [&shortcuts, &unusable]() -> tl::expected<void, Refusal> {
        if (!unusable.empty()) {
          return tl::unexpected(Refusal{shortcut::TriggerRefusal::kUnusable, unusable});
        }
        if (auto triggered = shortcuts.trigger(); !triggered) {
          return tl::unexpected(Refusal{
              triggered.error(), std::string(shortcut::trigger_refusal_text(triggered.error()))});
        }
        return {};
      },
      [&state]() -> tl::expected<void, std::string> {
        auto status = state.tray_status();
        if (!status) return tl::unexpected(std::string("Tavro is still starting"));
        tray::handle_menu_item(*status, config::app_config().identity, "settings");
        return {};
      },
      [&folders](std::string_view line) {
        static_cast<void>(diagnostics::append_diagnostic_line(folders, line));
      });
}

// Stock GNOME shows no tray icons: with no icon to click, the settings come up at start and say
// how to open Tavro again. Elsewhere a missing tray is a panel that is not up yet, or one the
// user chose to run without. Answers whether the settings come up at start.
bool settings_stand_in_for_tray(const linux_backend::XdgFolders& folders,
                                platform::DesktopAccess& session_access) {
  if (linux_backend::tray_host_present()) return false;
  static_cast<void>(diagnostics::append_diagnostic_line(
      folders,
      "Tray: no panel shows tray icons here (no StatusNotifier host, no XEmbed tray): Tavro "
      "has no icon and is opened again from the application menu"));
  // The session's own report: the tray was asked about just now.
  return session_access.report().desktop == "gnome";
}

// Start-up's garbage is freed once the page has loaded, but kept by glibc: it is handed back
// once, a little later. The process then idles in the tray all day.
void trim_heap_soon() {
  g_timeout_add_seconds(
      kTrimDelaySeconds,
      [](gpointer) {
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// What the page's load and loss act on.
struct PageWatch {
  AppHandle& app;
  StateRegistry& state;
  WindowSlot& window_slot;
  shortcut::TriggerableShortcut& shortcuts;
  std::function<void()> on_loaded;
  bool show_settings_at_start;
};

void on_page_loaded(PageWatch& watch) {
  if (watch.on_loaded) watch.on_loaded();
  auto status = watch.state.tray_status();
  // Onboarding shows itself on a first start.
  if (std::exchange(watch.show_settings_at_start, false) && status &&
      window::is_onboarding_complete(watch.app)) {
    tray::handle_menu_item(*status, config::app_config().identity, "settings");
  }
  trim_heap_soon();
}

// Without a page nothing answers the shortcut: it goes back to the desktop, and the tray says
// that only a new start helps, instead of still claiming to be ready.
void on_page_abandoned(PageWatch& watch) {
  watch.shortcuts.give_up();
  // The window says it too, should the user open it from the tray.
  if (watch.window_slot.window) {
    watch.window_slot.window->show_message_instead_of_page(
        std::string(tray::look_for_status("error-restart").text));
  }
  if (auto status = watch.state.tray_status()) {
    if (auto shown = status->show("error-restart"); !shown) {
      std::cerr << "Kunne ikke opdatere tray-status: " << shown.error() << '\n';
    }
  }
}

// The hooks: the command handler, the window-event listener and the page's load and loss.
linux_backend::WebviewWindowHooks window_hooks(commands::PageBridge& bridge, PageWatch& watch) {
  return {
      .on_message =
          [&bridge](const nlohmann::json& message,
                    std::function<void(const nlohmann::json&)> send) {
            bridge.handle(message, std::move(send));
          },
      .on_close_request =
          [&app = watch.app] {
            return window::on_window_event(app, window::WindowEvent::kCloseRequested) ==
                   window::CloseDecision::kRefuse;
          },
      .on_page_loaded = [&watch] { on_page_loaded(watch); },
      .on_page_abandoned = [&watch] { on_page_abandoned(watch); },
  };
}

// What the tray shows and the shortcut watches once the start-up routine has made the tray.
void watch_runs(const std::shared_ptr<tray::TrayStatus>& status,
                shortcut::TriggerableShortcut& shortcuts, commands::HostCommandBodies& bodies,
                const linux_backend::DesktopSeams& seams) {
  // The command trigger refuses, and says so, while a run is under way.
  shortcuts.watch_runs([status] {
    return shortcut::RunProgress{.working = status->working(), .begun = status->runs_begun()};
  });
  // The stop item ends the host's side of the run before the page hears of it.
  status->set_stop_run([&bodies] { return bodies.selection_transfer().stop(); });
  // Asked at each error: a panel that came up later shows the error itself.
  status->notify_errors_without_tray(linux_backend::tray_host_present);
  if (!seams.unusable_status.empty()) {
    status->stand_in_for_ready(seams.unusable_status);
    show_lasting_status(*status, seams.unusable_status);
  }
}

// Tells the tray when the desktop did not bind the shortcut.
void watch_binding(const linux_backend::DesktopSeams& seams, StateRegistry& state) {
  if (!seams.watch_shortcut_binding) return;
  seams.watch_shortcut_binding([&state](bool bound) {
    auto status = state.tray_status();
    if (bound || !status) return;
    status->stand_in_for_ready("error-shortcut");
    show_lasting_status(*status, "error-shortcut");
  });
}

linux_backend::WebviewWindowSettings window_settings(
    const ShellConfiguration& shell,
    const tl::expected<std::filesystem::path, std::string>& data_dir, bool hardware_acceleration) {
  return {
      .window = &shell.app->main_window,
      .page = shell.page,
      .platform = std::string(shell.app->identity.target_os),
      .cover_colour = "#f5f6f6",  // the page's own background
      .web_data_dir = private_subfolder(data_dir, "webkit"),
      .web_cache_dir = private_subfolder(data_dir, "webkit-cache"),
      .zoom_file = path_in(data_dir, "window_zoom"),
      .hardware_acceleration = hardware_acceleration,
  };
}

}  // namespace

int run_desktop_app(LaunchOptions options) {
  const config::AppConfig& config = config::app_config();
  const std::string app_id(config.identity.identifier);
  if (!start_gtk(app_id, options.hardware_acceleration)) return 1;
  linux_backend::DesktopSeams& seams = options.seams;

  linux_backend::XdgFolders folders(app_id);
  const auto data_dir = folders.app_data_dir();
  // Files an older version wrote may still be readable by others: the folders are not enough.
  if (auto narrowed = diagnostics::narrow_written_files(folders); !narrowed) {
    std::cerr << "Tavro: " << narrowed.error() << '\n';
  }

  // The six services, in the order the shell initialises them.
  linux_backend::LinuxProcessControl process;
  update::Updater updater(update::built_in_updater_settings(config, process.program_path(),
                                                            path_in(data_dir, "installed_version")),
                          process);
  linux_backend::XdgAutostart autostart(app_id, std::string(config.identity.product_name));
  shortcut::TriggerableShortcut shortcuts(*seams.shortcut);
  linux_backend::GioOpener opener;

  linux_backend::GlibMainLoop loop;
  for (const auto& line : seams.description) {
    static_cast<void>(diagnostics::append_diagnostic_line(folders, line));
  }
  WindowSlot window_slot;
  linux_backend::GdbusNotifier notifier({.app_name = std::string(config.identity.product_name),
                                         .desktop_entry = app_id,
                                         .icon = "tavro",
                                         .bus_address = {}});
  AppHandle app{folders, window_slot, window_slot, options.trays, opener, process, notifier};
  StateRegistry state;
  const auto bus_commands = serve_bus_commands(app_id, shortcuts, seams.unusable, state, folders);
  WarmThreadRunner tasks;
  // GNOME without a shortcut portal runs the command trigger from a custom shortcut.
  linux_backend::GnomeCustomShortcut gnome_shortcut(
      linux_backend::correct_selection_command(process.program_path()));
  TrayAwareAccess desktop_access(*seams.access);
  commands::HostCommandBodies bodies(
      {*seams.keys, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
       std::string(config.backend_url), seams.clipboard.get(), &gnome_shortcut, config.identity,
       correction::bundled_service_programs(process.program_path()), &desktop_access});
  commands::CommandTable command_table(bodies, app, state, tasks);
  commands::ShellServices shell_services(
      config, {*seams.clipboard, shortcuts, autostart, updater, process, opener, window_slot},
      tasks);
  commands::PageBridge bridge(command_table, shell_services, loop);
  PageWatch page_watch{app,
                       state,
                       window_slot,
                       shortcuts,
                       options.on_page_loaded,
                       settings_stand_in_for_tray(folders, *seams.access)};
  if (options.extra_commands) bridge.add_router(options.extra_commands);

  const ShellConfiguration shell = build_configuration_on_large_stack(options.page);
  const auto settings = window_settings(shell, data_dir, options.hardware_acceleration);
  loop.post([&] {
    window_slot.window = std::make_unique<linux_backend::WebviewWindow>(
        settings, window_hooks(bridge, page_watch), loop, opener);
    window_slot.window->load_page();
    if (auto started = window::run_startup_routine(app, loop, state, config.identity); !started) {
      std::cerr << "Tavro: start-up failed: " << started.error() << '\n';
      process.exit(1);
    }
    if (auto status = state.tray_status()) watch_runs(status, shortcuts, bodies, seams);
    watch_binding(seams, state);
  });
  gtk_main();
  return 0;
}

}  // namespace tavro::app
