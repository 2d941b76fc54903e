#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ports/global_shortcut.h"

namespace tavro::shortcut {

// Why the command trigger started no run.
enum class TriggerRefusal {
  kStarting,  // the page has not registered the shortcut yet
  kBusy,      // a correction is under way, or was asked for a moment ago and has not shown yet
  kGivenUp,   // the page was given up: only a new start of Tavro helps
  kUnusable,  // the desktop lets Tavro do nothing (told by the composition root, not the trigger)
};

// The sentence that `tavro --correct-selection` prints for <refusal>.
std::string_view trigger_refusal_text(TriggerRefusal refusal);

// What the tray knows of the runs: whether one is under way, and how many have begun so far.
struct RunProgress {
  bool working = false;
  std::uint64_t begun = 0;
};

// How long a trigger that has not yet shown as a run counts as one under way.
inline constexpr std::chrono::milliseconds kTriggerStartLimit{1000};

// A global shortcut that a command can also set off: the desktop's key binding runs
// `tavro --correct-selection`, and the running program behaves as if the keys were pressed.
// Main thread only.
class TriggerableShortcut final : public platform::GlobalShortcut {
 public:
  explicit TriggerableShortcut(platform::GlobalShortcut& keys) : keys_(keys) {}

  // Registers <accelerator> with the keys behind it; the command reaches it only once that
  // succeeded, so a shortcut the page could not register never starts a run.
  tl::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                    platform::ShortcutHandler handler) override;
  tl::expected<void, std::string> unregister_all() override;

  // Delivers a press and then a release of every registered shortcut; refuses when none is
  // registered yet, after give_up(), and while a run is under way (as <runs> tells).
  tl::expected<void, TriggerRefusal> trigger();
  // Set once by the composition root: tells whether a run is under way.
  void watch_runs(std::function<RunProgress()> runs) { runs_ = std::move(runs); }
  // Releases every shortcut for good: the page is gone, and every later trigger is refused.
  void give_up();

 private:
  // A trigger delivered, with the runs begun by then.
  struct Delivered {
    std::chrono::steady_clock::time_point at;
    std::uint64_t runs_begun = 0;
  };
  // Whether a run is under way, or the last trigger's run has not shown yet.
  bool busy() const;

  platform::GlobalShortcut& keys_;
  std::vector<std::pair<std::string, platform::ShortcutHandler>> registered_;
  std::function<RunProgress()> runs_;
  std::optional<Delivered> last_delivered_;
  bool given_up_ = false;
};

}  // namespace tavro::shortcut
