#include "platform/portal/loop_thread.h"

#include <exception>
#include <future>

namespace tavro::portal {

LoopThread::LoopThread()
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)), thread_([this] {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
      }) {
  // Returns once the loop runs: a quit that came before the run would be lost, and stop() would
  // wait for ever.
  run([] {});
}

LoopThread::~LoopThread() {
  stop();
  // Pending callbacks and sources hold references to their owners' objects: dispatch them, so
  // each one lets go, before the context goes.
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void LoopThread::run(const std::function<void()>& work) {
  if (std::this_thread::get_id() == thread_.get_id()) {
    work();
    return;
  }
  struct Job {
    const std::function<void()>* work;
    std::promise<void> done;
  } job{&work, {}};
  auto finished = job.done.get_future();
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        try {
          (*job->work)();
          job->done.set_value();
        } catch (...) {
          job->done.set_exception(std::current_exception());
        }
        return G_SOURCE_REMOVE;
      },
      &job);
  finished.get();
}

void LoopThread::post(std::function<void()> work) {
  g_main_context_invoke_full(
      context_, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void LoopThread::stop() {
  if (!thread_.joinable()) return;
  g_main_loop_quit(loop_);
  thread_.join();
}

}  // namespace tavro::portal
