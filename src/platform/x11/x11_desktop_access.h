#pragma once

#include <string>
#include <utility>

#include "core/ports/desktop_access.h"
#include "platform/linux/desktop_identity.h"

namespace tavro::x11_backend {

// What an X11 session offers: the key grab, XTest and the X clipboard, with no consent to ask.
class X11DesktopAccess final : public platform::DesktopAccess {
 public:
  explicit X11DesktopAccess(linux_backend::DesktopIdentity identity)
      : identity_(std::move(identity)) {}
  platform::DesktopAccessReport report() override {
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
  linux_backend::DesktopIdentity identity_;
};

}  // namespace tavro::x11_backend
