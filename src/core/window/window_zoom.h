#pragma once

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace tavro::window {

// The keys that zoom the window's page: Ctrl+plus, Ctrl+minus and Ctrl+0.
enum class ZoomKey { kIn, kOut, kReset };

// A size in pixels.
struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

inline constexpr double kDefaultZoom = 1.0;

// The zoom after <key>: the next step up or down from <current> (browsers' steps, 50 % to
// 300 %), staying at the end of the range; 100 % for kReset.
double next_zoom(double current, ZoomKey key);

// The window's size for a page designed at <design> pixels and drawn <scale> times larger: as
// large as the page needs, within <work_area> (the screen less its panels), and never smaller
// than <minimum>. A page larger than that scrolls.
PixelSize fitted_window_size(PixelSize design, double scale, PixelSize work_area,
                             PixelSize minimum);

// The zoom stored at <path>; kDefaultZoom when nothing was stored, an error when what is there
// is not a zoom of the range.
tl::expected<double, std::string> read_zoom(const std::filesystem::path& path);

// Stores <zoom> at <path> (its folder is made if missing), for the next start.
tl::expected<void, std::string> store_zoom(const std::filesystem::path& path, double zoom);

}  // namespace tavro::window
