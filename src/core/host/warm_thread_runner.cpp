#include "core/host/warm_thread_runner.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace tavro {

// Shared by the runner and its threads, so that a thread still running a task when the runner
// goes away never touches freed state.
struct WarmThreadRunner::Pool {
  Pool(std::chrono::milliseconds limit, int most) : idle_limit(limit), max_threads(most) {}
  const std::chrono::milliseconds idle_limit;
  const int max_threads;
  std::mutex mutex;
  std::condition_variable task_waiting;
  std::deque<std::function<void()>> tasks;
  int idle = 0;
  int alive = 0;
  bool closing = false;
};

void WarmThreadRunner::work(const std::shared_ptr<Pool>& pool, std::function<void()> task) {
  for (;;) {
    task();
    task = nullptr;
    std::unique_lock lock(pool->mutex);
    ++pool->idle;
    pool->task_waiting.wait_for(lock, pool->idle_limit,
                                [&] { return pool->closing || !pool->tasks.empty(); });
    --pool->idle;
    if (pool->tasks.empty()) {
      --pool->alive;
      return;
    }
    task = std::move(pool->tasks.front());
    pool->tasks.pop_front();
  }
}

WarmThreadRunner::WarmThreadRunner(std::chrono::milliseconds idle_limit, int max_threads)
    : pool_(std::make_shared<Pool>(idle_limit, std::max(max_threads, 1))) {}

WarmThreadRunner::~WarmThreadRunner() {
  std::lock_guard lock(pool_->mutex);
  pool_->closing = true;
  pool_->task_waiting.notify_all();
}

void WarmThreadRunner::run(std::function<void()> task) {
  {
    std::lock_guard lock(pool_->mutex);
    // Each queued task has an idle thread of its own to take it, or, with every thread there may
    // be busy, waits for the first that comes free.
    if (pool_->idle > static_cast<int>(pool_->tasks.size()) || pool_->alive >= pool_->max_threads) {
      pool_->tasks.push_back(std::move(task));
      pool_->task_waiting.notify_one();
      return;
    }
    ++pool_->alive;
  }
  std::thread([pool = pool_, task = std::move(task)]() mutable {
    work(pool, std::move(task));
  }).detach();
}

int WarmThreadRunner::threads() const {
  std::lock_guard lock(pool_->mutex);
  return pool_->alive;
}

int WarmThreadRunner::idle_threads() const {
  std::lock_guard lock(pool_->mutex);
  return pool_->idle;
}

}  // namespace tavro
