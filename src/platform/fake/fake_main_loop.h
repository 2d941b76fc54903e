#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "platform/main_loop.h"

namespace tavro::fake {

// Queues posted work until the test runs it, as the main loop would on its next turn.
class FakeMainLoop final : public platform::MainLoop {
 public:
  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  // Runs everything posted so far (and anything that posts); answers how many ran.
  int run_pending() {
    int ran = 0;
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return ran;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
      ++ran;
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace tavro::fake
