#include "platform/wayland/wayland_desktop.h"

#include "platform/wayland/data_control_clipboard.h"
#include "platform/wayland/virtual_keyboard_injector.h"
#include "platform/wayland/wayland_connection.h"

namespace tavro::wayland_backend {
namespace {

// Stands in for key injection that this desktop does not offer: nothing is typed, so the
// keystroke command reports "Wayland sendte kun 0 af 4 tastetryk".
class NoKeyInjector final : public platform::KeyInjector {
 public:
  unsigned submit(std::span<const platform::KeyRecord>) override { return 0; }
  const char* platform_name() const override { return "Wayland"; }
  platform::InputTarget current_target() override { return {}; }
};

// Stands in for clipboard access that this desktop does not offer without focus.
class NoClipboard final : public platform::Clipboard {
 public:
  explicit NoClipboard(std::string missing) : missing_(std::move(missing)) {}
  void read_text(std::chrono::milliseconds, platform::ClipboardTextReply reply) override {
    reply(tl::unexpected(missing_));
  }
  tl::expected<void, std::string> write_text(std::string_view) override {
    return tl::unexpected(missing_);
  }
  platform::ClipboardMark content_mark() override { return 0; }
  // No change can be seen, so no copy ever counts.
  bool wait_for_new_content(platform::ClipboardMark, std::chrono::milliseconds) override {
    return false;
  }

 private:
  std::string missing_;
};

}  // namespace

tl::expected<WaylandDesktop, std::string> open_wayland_desktop(const Log& log) {
  // The probe connection only proves that a compositor answers; each part opens its own.
  if (auto probe = WaylandConnection::open(); !probe) return tl::unexpected(probe.error());

  WaylandDesktop desktop;
  std::string missing;
  const auto note_missing = [&missing](const std::string& part, const std::string& why) {
    missing += (missing.empty() ? "" : "; ") + part + ": " + why;
  };
  std::string keys_name = "virtual keyboard (zwp_virtual_keyboard_v1)";
  if (auto keyboard = VirtualKeyboardInjector::open()) {
    desktop.injector = std::move(*keyboard);
  } else {
    desktop.injector = std::make_unique<NoKeyInjector>();
    keys_name = "none";
    note_missing("Tavro cannot press Ctrl+C and Ctrl+V here", keyboard.error());
  }
  std::string clipboard_name = "none";
  if (auto clipboard = DataControlClipboard::open(log)) {
    clipboard_name = (*clipboard)->protocol_name();
    desktop.clipboard = std::move(*clipboard);
  } else {
    desktop.clipboard = std::make_unique<NoClipboard>(
        "Tavro cannot read the clipboard without focus here: " + clipboard.error());
    note_missing("Tavro cannot read the clipboard without focus here", clipboard.error());
  }
  desktop.description.push_back(
      "Platform: Wayland (shortcut: command trigger tavro --correct-selection; keys: " + keys_name +
      "; clipboard: " + clipboard_name + ")");
  if (!missing.empty()) desktop.description.push_back("Wayland: missing: " + missing);
  desktop.shortcut = std::make_unique<CommandBoundShortcut>(missing);
  return desktop;
}

}  // namespace tavro::wayland_backend
