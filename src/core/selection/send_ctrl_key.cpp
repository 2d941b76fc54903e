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

}  // namespace

tl::expected<void, std::string> send_ctrl_key(platform::KeyInjector& injector, const Sleep& sleep,
                                              std::uint16_t key) {
  injector.await_shortcut_release();
  diagnostics::trace("keys-released");

  // The shortcut's own Shift and Ctrl may still be held; released or not, a short count here
  // is no reason to stop.
  const std::array modifiers_up{release(kVirtualKeyShift), release(kVirtualKeyControl)};
  static_cast<void>(injector.submit(modifiers_up));

  sleep(kModifierSettleTime);
  diagnostics::trace("modifiers-settled");

  const std::array chord{press(kVirtualKeyControl), press(key), release(key),
                         release(kVirtualKeyControl)};
  const unsigned inserted = injector.submit(chord);
  diagnostics::trace("chord-sent");
  if (inserted == chord.size()) return {};
  return tl::unexpected(std::string(injector.platform_name()) + " sendte kun " +
                        std::to_string(inserted) + " af " + std::to_string(chord.size()) +
                        " tastetryk");
}

}  // namespace tavro::selection
