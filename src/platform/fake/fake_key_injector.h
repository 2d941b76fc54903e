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
  void await_shortcut_release() override { release_waits.push_back(batches.size()); }
  platform::InputTarget current_target() override { return target; }

  std::vector<std::vector<platform::KeyRecord>> batches;
  std::deque<unsigned> counts;
  const char* name = "Windows";
  // For each wait for the shortcut's release, how many batches had been submitted before it.
  std::vector<std::size_t> release_waits;
  std::function<void(const std::vector<platform::KeyRecord>&)> on_submit;
  platform::InputTarget target{.window = 1, .presses = 0};
};

}  // namespace tavro::fake
