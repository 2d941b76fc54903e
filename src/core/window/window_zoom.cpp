#include "core/window/window_zoom.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

#include "core/io/file_io.h"

namespace tavro::window {
namespace {

constexpr std::array<double, 13> kSteps{0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                        1.25, 1.5,  1.75, 2.0, 2.5, 3.0};
// Zooms read from a file are compared with the steps with room for rounding.
constexpr double kSameStep = 0.005;

}  // namespace

double next_zoom(double current, ZoomKey key) {
  switch (key) {
    case ZoomKey::kReset:
      return kDefaultZoom;
    case ZoomKey::kIn: {
      const auto* above = std::find_if(kSteps.begin(), kSteps.end(),
                                       [&](double step) { return step > current + kSameStep; });
      return above == kSteps.end() ? kSteps.back() : *above;
    }
    case ZoomKey::kOut: {
      const auto* below = std::find_if(kSteps.rbegin(), kSteps.rend(), [&](double step) {
                            return step < current - kSameStep;
                          }).base();
      return below == kSteps.begin() ? kSteps.front() : *(below - 1);
    }
  }
  return kDefaultZoom;
}

PixelSize fitted_window_size(PixelSize design, double scale, PixelSize work_area,
                             PixelSize minimum) {
  const auto fit = [scale](int wanted, int room, int least) {
    const int scaled = static_cast<int>(std::lround(wanted * scale));
    // A work area smaller than the minimum leaves the minimum; the window manager decides then.
    return std::max(least, room > 0 ? std::min(scaled, room) : scaled);
  };
  return {fit(design.width, work_area.width, minimum.width),
          fit(design.height, work_area.height, minimum.height)};
}

tl::expected<double, std::string> read_zoom(const std::filesystem::path& path) {
  auto text = io::read_file(path);
  if (!text) {
    if (text.error() == std::errc::no_such_file_or_directory) return kDefaultZoom;
    return tl::unexpected(path.string() + ": " + text.error().message());
  }
  double zoom = 0;
  const char* end = text->data() + text->size();
  while (end != text->data() && std::isspace(static_cast<unsigned char>(end[-1])) != 0) --end;
  const auto [last, error] = std::from_chars(text->data(), end, zoom);
  if (error != std::errc() || last != end || !(zoom >= kSteps.front() - kSameStep) ||
      !(zoom <= kSteps.back() + kSameStep)) {
    return tl::unexpected(path.string() + ": no zoom between 0.5 and 3: \"" + *text + "\"");
  }
  return zoom;
}

tl::expected<void, std::string> store_zoom(const std::filesystem::path& path, double zoom) {
  if (path.has_parent_path()) {
    if (auto made = io::make_private_folder(path.parent_path()); !made)
      return tl::unexpected(path.parent_path().string() + ": " + made.error().message());
  }
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.begin(), text.end(), zoom).ptr;
  const std::string line = std::string(text.begin(), end) + "\n";
  if (auto written = io::write_file(path, line, io::WriteMode::kReplace); !written) {
    return tl::unexpected(path.string() + ": " + written.error().message());
  }
  return {};
}

}  // namespace tavro::window
