#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "core/ports/desktop_access.h"
#include "platform/linux/desktop_identity.h"

namespace tavro::x11_backend {

// What an X11 session offers: the key grab, XTest and the X clipboard, with no consent to ask.
class X11DesktopAccess final : public platform::DesktopAccess {
 public:
  using Identify = std::function<linux_backend::DesktopIdentity()>;
  // <identify> names the desktop, once, at the first report.
  explicit X11DesktopAccess(Identify identify) : identify_(std::move(identify)) {}
  platform::DesktopAccessReport report() override {
    std::call_once(identified_, [this] { identity_ = identify_(); });
    platform::DesktopAccessReport report;
    report.session = "x11";
    report.desktop = identity_.desktop;
    report.desktop_version = identity_.version;
    report.shortcut = "x11-grab";
    report.keys = "xtest";
    report.clipboard = "x11";
    report.consent = "not-needed";
    return report;
  }
  tl::expected<std::string, platform::InputAccessFailure> request_input_access() override {
    return std::string("not-needed");
  }

 private:
  Identify identify_;
  std::once_flag identified_;
  linux_backend::DesktopIdentity identity_;
};

}  // namespace tavro::x11_backend
