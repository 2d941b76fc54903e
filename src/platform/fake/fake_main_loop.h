#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "core/ports/main_loop.h"

namespace tavro::fake {

// A main loop that only queues posted work; the test runs it on its own thread when it wants.
class FakeMainLoop final : public platform::MainLoop {
 public:
  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    posted_.notify_all();
  }

  // Waits until at least <count> pieces of work are queued; false when <timeout> passed first.
  bool wait_for_pending(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, timeout, [&] { return queue_.size() >= count; });
  }

  // Runs at most <limit> queued pieces of work in posting order; answers how many ran.
  std::size_t run_pending(std::size_t limit = SIZE_MAX) {
    std::size_t ran = 0;
    while (ran < limit) {
      std::function<void()> work;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) break;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
      ++ran;
    }
    return ran;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace tavro::fake
