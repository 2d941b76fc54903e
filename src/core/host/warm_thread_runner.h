#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/ports/task_runner.h"

namespace tavro {

// Runs each task on a thread that an earlier task left idle, or on a new thread when none is
// idle, so that tasks do not wait for one another. Starting a thread costs a press a few tenths
// of a millisecond; a thread left idle for <idle_limit> ends. At most <max_threads> run at once:
// while a hung service holds that many, a further task waits for the first to come free, instead
// of every press adding a thread.
class WarmThreadRunner final : public TaskRunner {
 public:
  static constexpr int kDefaultMaxThreads = 8;
  explicit WarmThreadRunner(std::chrono::milliseconds idle_limit = std::chrono::minutes(1),
                            int max_threads = kDefaultMaxThreads);
  // Lets the idle threads end; a task under way runs to its end on its own.
  ~WarmThreadRunner() override;
  WarmThreadRunner(const WarmThreadRunner&) = delete;
  WarmThreadRunner& operator=(const WarmThreadRunner&) = delete;

  // Starts <task> on an idle thread or a new one and returns at once.
  void run(std::function<void()> task) override;
  // The threads waiting for a task right now.
  int idle_threads() const;
  // The threads alive right now, idle or running a task.
  int threads() const;

 private:
  struct Pool;
  // Runs <task>, then the tasks handed to this thread while it waits idle, until it has waited
  // for the idle limit or the runner closes.
  static void work(const std::shared_ptr<Pool>& pool, std::function<void()> task);

  std::shared_ptr<Pool> pool_;
};

}  // namespace tavro
