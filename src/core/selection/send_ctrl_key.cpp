#include "core/selection/send_ctrl_key.h"

#include <array>

#include "core/diagnostics/timing_trace.h"

namespace tavro::selection {
namespace {

constexpr platform::KeyRecord press(std::uint16_t key) {
  return {.virtual_key = key};
}
constexpr platform::KeyRecord release(std::uint16_t key) {
  return {.virtual_key = key, .flags = platform::kKeyUp};
}

constexpr std::array kModifiersUp{release(platform::kVirtualKeyShift),
                                  release(platform::kVirtualKeyControl)};

}  // namespace

std::vector<platform::KeyRecord> prepare_ctrl_key(platform::KeyInjector& injector,
                                                  const Sleep& sleep,
                                                  const platform::StopRequested& stopped) {
  const platform::ModifierRelease release_needed = injector.await_shortcut_release(stopped);
  diagnostics::trace("keys-released");
  switch (release_needed) {
    case platform::ModifierRelease::kNotNeeded:
      return {};
    case platform::ModifierRelease::kWithChord:
      return {kModifiersUp.begin(), kModifiersUp.end()};
    case platform::ModifierRelease::kSettle:
      break;
  }
  // The user still holds Shift or Ctrl: the application would see Ctrl+Shift+C. Released or not,
  // a short count here is no reason to stop; the application needs a moment to take the release
  // in before the chord.
  static_cast<void>(injector.submit(kModifiersUp));
  sleep(kModifierSettleTime);
  diagnostics::trace("modifiers-settled");
  return {};
}

tl::expected<void, std::string> send_chord(platform::KeyInjector& injector,
                                           std::span<const platform::KeyRecord> lead,
                                           std::uint16_t key) {
  const std::array chord{press(platform::kVirtualKeyControl), press(key), release(key),
                         release(platform::kVirtualKeyControl)};
  std::vector<platform::KeyRecord> batch(lead.begin(), lead.end());
  batch.insert(batch.end(), chord.begin(), chord.end());
  const unsigned inserted = injector.submit(batch);
  diagnostics::trace("chord-sent");
  // The lead's releases are no part of the count: a release of a key that was up changes nothing.
  const unsigned chord_inserted = inserted > lead.size() ? inserted - lead.size() : 0;
  if (chord_inserted == chord.size()) return {};
  return tl::unexpected(std::string(injector.platform_name()) + " sendte kun " +
                        std::to_string(chord_inserted) + " af " + std::to_string(chord.size()) +
                        " tastetryk");
}

}  // namespace tavro::selection
