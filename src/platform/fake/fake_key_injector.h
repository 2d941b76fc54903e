#pragma once

#include <deque>
#include <vector>

#include "platform/key_injector.h"

namespace tavro::fake {

// Records every submitted batch; answers the queued counts first, then the batch's full size.
class FakeKeyInjector final : public platform::KeyInjector {
 public:
  unsigned submit(std::span<const platform::KeyRecord> records) override {
    batches.emplace_back(records.begin(), records.end());
    if (counts.empty()) return static_cast<unsigned>(records.size());
    const unsigned count = counts.front();
    counts.pop_front();
    return count;
  }
  const char* platform_name() const override { return name; }
  void await_shortcut_release() override { release_waits.push_back(batches.size()); }

  std::vector<std::vector<platform::KeyRecord>> batches;
  std::deque<unsigned> counts;
  const char* name = "Windows";
  // For each wait for the shortcut's release, how many batches had been submitted before it.
  std::vector<std::size_t> release_waits;
};

}  // namespace tavro::fake
