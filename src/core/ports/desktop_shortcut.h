#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::platform {

// Whether the desktop's own key binding that runs the command trigger is in place.
enum class DesktopShortcutState { kAbsent, kPresent, kNotApplicable };

// The name the page reads: "absent", "present" or "not-applicable".
constexpr std::string_view desktop_shortcut_state_name(DesktopShortcutState state) {
  switch (state) {
    case DesktopShortcutState::kAbsent:
      return "absent";
    case DesktopShortcutState::kPresent:
      return "present";
    case DesktopShortcutState::kNotApplicable:
      return "not-applicable";
  }
  return "not-applicable";
}

// A key binding kept by the desktop itself (not grabbed by this program) that runs
// `tavro --correct-selection`, for desktops that let no program grab a global shortcut.
class DesktopShortcut {
 public:
  virtual ~DesktopShortcut() = default;
  // Whether the binding is there; not applicable where the desktop keeps no such bindings.
  virtual DesktopShortcutState state() = 0;
  // Adds the binding beside the user's own ones; succeeds without a change when it is there.
  virtual tl::expected<void, std::string> add() = 0;
};

}  // namespace tavro::platform
