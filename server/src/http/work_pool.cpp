#include "work_pool.h"

#include <algorithm>
#include <utility>

namespace tavro::service {

WorkPool::WorkPool(std::size_t workers, std::size_t max_queued)
    // A single worker still serves short texts first, but nothing can be kept free for them.
    : long_limit_(workers > 1 ? workers - 1 : 1), max_queued_(max_queued) {
  workers = std::max<std::size_t>(workers, 1);
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

WorkPool::~WorkPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    short_jobs_.clear();
    long_jobs_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

bool WorkPool::submit(Lane lane, std::function<void()> job) {
  {
    const std::lock_guard lock(mutex_);
    if (stopping_ || short_jobs_.size() + long_jobs_.size() >= max_queued_) return false;
    (lane == Lane::short_text ? short_jobs_ : long_jobs_).push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

std::function<void()>* WorkPool::next_job(Lane& lane) {
  if (!short_jobs_.empty()) {
    lane = Lane::short_text;
    return &short_jobs_.front();
  }
  if (!long_jobs_.empty() && long_running_ < long_limit_) {
    lane = Lane::long_text;
    return &long_jobs_.front();
  }
  return nullptr;
}

void WorkPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    Lane lane = Lane::short_text;
    std::function<void()>* front = nullptr;
    wake_.wait(lock, [&] { return stopping_ || (front = next_job(lane)) != nullptr; });
    if (stopping_) return;
    std::function<void()> job = std::move(*front);
    (lane == Lane::short_text ? short_jobs_ : long_jobs_).pop_front();
    if (lane == Lane::long_text) ++long_running_;
    lock.unlock();
    job();
    job = nullptr;  // what the job holds is let go before the next wait
    lock.lock();
    if (lane == Lane::long_text) {
      --long_running_;
      // A long job may now be allowed to start on a worker that waits.
      wake_.notify_one();
    }
  }
}

}  // namespace tavro::service
