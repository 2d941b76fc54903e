#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "core/ports/key_injector.h"

namespace tavro::fake {

// Records every submitted batch; answers the queued counts first, then the batch's full size. A
// test may act on each submission (a copy that puts text on a fake clipboard) and move the target.
class FakeKeyInjector final : public platform::KeyInjector {
 public:
  unsigned submit(std::span<const platform::KeyRecord> records) override {
    batches.emplace_back(records.begin(), records.end());
    if (on_submit) on_submit(batches.back());
    if (counts.empty()) return static_cast<unsigned>(records.size());
    const unsigned count = counts.front();
    counts.pop_front();
    return count;
  }
  const char* platform_name() const override { return name; }
  // Records the wait, runs <on_release_wait> with the stop reader (a test may hold the wait open
  // until a stop comes, as a modifier held by the user does) and answers <release>.
  platform::ModifierRelease await_shortcut_release(
      const platform::StopRequested& stopped) override {
    release_waits.push_back(batches.size());
    if (on_release_wait) on_release_wait(stopped);
    return release;
  }
  platform::InputTarget current_target() override { return target; }

  std::vector<std::vector<platform::KeyRecord>> batches;
  std::deque<unsigned> counts;
  const char* name = "Windows";
  // For each wait for the shortcut's release, how many batches had been submitted before it.
  std::vector<std::size_t> release_waits;
  std::function<void(const std::vector<platform::KeyRecord>&)> on_submit;
  platform::InputTarget target{.window = 1};
  platform::ModifierRelease release = platform::ModifierRelease::kWithChord;
  std::function<void(const platform::StopRequested&)> on_release_wait;
};

}  // namespace tavro::fake
