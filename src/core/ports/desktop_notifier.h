#pragma once

#include <functional>
#include <string>

#include <tl/expected.hpp>

namespace tavro::platform {

// One desktop notification: a short title and a few lines of text.
struct Notification {
  std::string title;
  std::string body;
};

using NotifyResult = tl::expected<void, std::string>;
using NotifyDone = std::function<void(NotifyResult)>;

// The desktop's notification service: the bubbles that appear at the edge of the screen.
class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // Shows <notification> in place of the one this notifier showed last; <done>, unless empty,
  // later hears on the main thread whether the desktop took it. Called on the main thread.
  virtual void notify(const Notification& notification, NotifyDone done) = 0;
};

}  // namespace tavro::platform
