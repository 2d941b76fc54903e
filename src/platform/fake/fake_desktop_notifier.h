#pragma once

#include <optional>
#include <vector>

#include "core/ports/desktop_notifier.h"

namespace tavro::fake {

// Notes every notification. Like the real service it answers later, not within notify(): the
// answers wait until answer_all(), and each is <error> when that is set (no service running).
class FakeDesktopNotifier final : public platform::DesktopNotifier {
 public:
  void notify(const platform::Notification& notification, platform::NotifyDone done) override {
    shown.push_back(notification);
    if (done) waiting_.push_back(std::move(done));
  }

  // Gives every waiting caller its answer; answers how many there were.
  std::size_t answer_all() {
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& done : waiting) {
      done(error ? platform::NotifyResult(tl::unexpected(*error)) : platform::NotifyResult());
    }
    return waiting.size();
  }

  std::vector<platform::Notification> shown;
  std::optional<std::string> error;

 private:
  std::vector<platform::NotifyDone> waiting_;
};

}  // namespace tavro::fake
