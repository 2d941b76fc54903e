#include "core/host/warm_thread_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <thread>

namespace tavro {
namespace {

using namespace std::chrono_literals;

// Waits, for at most five seconds, until <done> holds.
template <typename Done>
bool eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Runs a task on <runner> and answers the id of the thread that ran it.
std::thread::id thread_of_next_task(WarmThreadRunner& runner) {
  std::promise<std::thread::id> ran;
  auto id = ran.get_future();
  runner.run([&ran] { ran.set_value(std::this_thread::get_id()); });
  return id.get();
}

TEST(WarmThreadRunnerTest, ATaskNeverWaitsForABlockedOne) {
  WarmThreadRunner runner;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> finished = 0;
  runner.run([released, &finished] {
    released.wait();
    ++finished;
  });
  ASSERT_TRUE(eventually([&] { return runner.idle_threads() == 0; }));
  // Every thread is busy: the next tasks get threads of their own, and finish meanwhile.
  for (int i = 0; i < 3; ++i) runner.run([&finished] { ++finished; });
  EXPECT_TRUE(eventually([&] { return finished == 3; }));
  release.set_value();
  EXPECT_TRUE(eventually([&] { return finished == 4; }));
}

TEST(WarmThreadRunnerTest, ATaskRunsOnTheThreadThatAnEarlierTaskLeftIdle) {
  WarmThreadRunner runner;
  const std::thread::id first = thread_of_next_task(runner);
  ASSERT_TRUE(eventually([&] { return runner.idle_threads() == 1; }));
  EXPECT_EQ(thread_of_next_task(runner), first);
  ASSERT_TRUE(eventually([&] { return runner.idle_threads() == 1; }));
}

TEST(WarmThreadRunnerTest, TasksQueuedTogetherEachGetAThread) {
  WarmThreadRunner runner;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<int> started = 0;
  for (int i = 0; i < 4; ++i) {
    runner.run([&, released] {
      {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
      }
      ++started;
      released.wait();
    });
  }
  EXPECT_TRUE(eventually([&] { return started == 4; }));
  release.set_value();
  ASSERT_TRUE(eventually([&] { return runner.idle_threads() == 4; }));
  EXPECT_EQ(threads.size(), 4u);
  // All four are idle now, and four tasks at once still run side by side.
  std::promise<void> release_again;
  released = release_again.get_future().share();
  started = 0;
  for (int i = 0; i < 4; ++i) {
    runner.run([&started, released] {
      ++started;
      released.wait();
    });
  }
  EXPECT_TRUE(eventually([&] { return started == 4; }));
  release_again.set_value();
}

// Presses while a service hangs must not add a thread each: beyond the limit a task waits for
// the first thread to come free, and runs then.
TEST(WarmThreadRunnerTest, NoMoreThreadsThanItsLimitRunAtOnce) {
  WarmThreadRunner runner(1min, 2);
  std::promise<void> release_first;
  std::shared_future<void> first_released = release_first.get_future().share();
  std::promise<void> release_rest;
  std::shared_future<void> rest_released = release_rest.get_future().share();
  std::atomic<int> started = 0;
  std::atomic<int> finished = 0;
  runner.run([&, first_released] {
    ++started;
    first_released.wait();
    ++finished;
  });
  for (int i = 0; i < 4; ++i) {
    runner.run([&, rest_released] {
      ++started;
      rest_released.wait();
      ++finished;
    });
  }
  ASSERT_TRUE(eventually([&] { return started == 2; }));
  EXPECT_EQ(runner.threads(), 2);
  release_first.set_value();
  // The freed thread takes the next waiting task.
  ASSERT_TRUE(eventually([&] { return started == 3 && finished == 1; }));
  EXPECT_EQ(runner.threads(), 2);
  release_rest.set_value();
  EXPECT_TRUE(eventually([&] { return finished == 5; }));
  EXPECT_TRUE(eventually([&] { return runner.idle_threads() == 2; }));
  EXPECT_EQ(runner.threads(), 2);
}

TEST(WarmThreadRunnerTest, AnIdleThreadEndsAfterTheIdleLimit) {
  WarmThreadRunner runner(20ms);
  thread_of_next_task(runner);
  EXPECT_TRUE(eventually([&] { return runner.threads() == 0; }));
  EXPECT_EQ(runner.idle_threads(), 0);
  // A later task starts a new thread.
  std::atomic<bool> ran = false;
  runner.run([&ran] { ran = true; });
  EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

TEST(WarmThreadRunnerTest, ATaskUnderWayOutlivesItsRunner) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  {
    WarmThreadRunner runner;
    thread_of_next_task(runner);  // leaves one idle thread to end with the runner
    runner.run([released, finished] {
      released.wait();
      *finished = true;
    });
  }
  release.set_value();
  EXPECT_TRUE(eventually([&] { return finished->load(); }));
}

}  // namespace
}  // namespace tavro
