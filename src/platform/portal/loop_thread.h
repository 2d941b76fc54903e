#pragma once

#include <functional>
#include <thread>

#include <glib.h>

namespace tavro::portal {

// A GLib main loop on a thread of its own, whose context is that thread's default: signals and
// sources that belong to the context are served there, whatever the other threads are waiting
// for. Its owner declares it as the last field, so that the thread starts after the fields that
// its work uses and what is left on the context is dispatched while they still exist.
class LoopThread {
 public:
  // Starts the thread and runs the loop on it.
  LoopThread();
  // Stops the loop (see stop()), dispatches what is left on the context here, and frees it.
  ~LoopThread();
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  GMainContext* context() const { return context_; }
  // Runs <work> on the loop's thread and returns once it ran, with any exception it threw; so
  // everything posted before it has run too. On the loop's thread it runs <work> at once.
  void run(const std::function<void()>& work);
  // Runs <work> on the loop's thread soon; returns at once.
  void post(std::function<void()> work);
  // Quits the loop and waits for its thread to end; the context then serves no more work until
  // the destructor dispatches what is left. Later calls do nothing.
  void stop();

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
};

}  // namespace tavro::portal
