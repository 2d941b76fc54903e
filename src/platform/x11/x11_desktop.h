#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/ports/key_injector.h"
#include "platform/linux/desktop_seams.h"

namespace tavro::x11_backend {

// An X11 session's seams: XTest keys, the key grab beside the command trigger, GTK's clipboard
// with its input watch, and what the session offers, which asks the desktop for its name at the
// first report. The start-up log names <why_not_wayland>. Fails when no X server with XTest,
// XFixes and XInput 2.2 answers.
tl::expected<linux_backend::DesktopSeams, std::string> open_x11_desktop(
    std::string_view why_not_wayland);

// The same seams typing with <keys> instead of XTest, and with nothing for the log: the test
// shell's keys go nowhere.
linux_backend::DesktopSeams x11_desktop_typing_with(std::unique_ptr<platform::KeyInjector> keys);

}  // namespace tavro::x11_backend
