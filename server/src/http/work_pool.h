#pragma once
// The threads that run corrections, apart from the threads that serve connections: a text that
// takes long holds one of these, never the I/O of the other clients. Long texts may take all but
// one of the workers, so a short text always finds one free, or soon free.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavro::service {

// Which queue a job waits in: short texts are taken first, and long ones only while a worker is
// left for the short.
enum class Lane { short_text, long_text };

class WorkPool {
 public:
  // Starts `workers` threads (at least one); at most `max_queued` jobs wait at a time.
  WorkPool(std::size_t workers, std::size_t max_queued);
  // Runs no job that has not begun, and waits for those that have.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Queues `job`; false, and the job dropped unrun, when the queue is full.
  bool submit(Lane lane, std::function<void()> job);

 private:
  void work();
  // The next job a free worker may take, if any; called with the mutex held.
  std::function<void()>* next_job(Lane& lane);

  std::size_t long_limit_;
  std::size_t max_queued_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> short_jobs_;
  std::deque<std::function<void()>> long_jobs_;
  std::size_t long_running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tavro::service
