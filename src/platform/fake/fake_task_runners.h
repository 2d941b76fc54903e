#pragma once

#include <functional>
#include <thread>
#include <vector>

#include "core/ports/task_runner.h"

namespace tavro::fake {

// Runs each task at once on the calling thread, so that a task command has answered by the time
// its dispatch returns.
class InlineTaskRunner final : public TaskRunner {
 public:
  void run(std::function<void()> task) override { task(); }
};

// Holds every task until the test runs or drops it, so that "answered later" is observable.
class HeldTaskRunner final : public TaskRunner {
 public:
  void run(std::function<void()> task) override { held.push_back(std::move(task)); }
  // Runs the held tasks in order, each on a thread of its own as the real runner does, waits for
  // each, and forgets them.
  void run_all_on_threads() {
    for (auto& task : held) std::thread(std::move(task)).join();
    held.clear();
  }
  std::vector<std::function<void()>> held;
};

}  // namespace tavro::fake
