#pragma once

#include <functional>
#include <thread>

namespace tavro {

// Runs work off the calling thread.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Starts <task> and returns at once; tasks never wait for one another.
  virtual void run(std::function<void()> task) = 0;
};

// One detached thread per task. A request without a time-out may block its thread forever, so
// a fixed pool would let stuck requests starve later ones; a thread per task cannot.
class ThreadPerTaskRunner final : public TaskRunner {
 public:
  void run(std::function<void()> task) override { std::thread(std::move(task)).detach(); }
};

}  // namespace tavro
