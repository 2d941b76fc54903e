#pragma once

#include <span>

#include "core/assets/page_assets.h"

namespace tavro::tray {

// The tray images as full-size PNG files, Brotli-compressed, generated at build time:
// "/ready.png", "/error.png" and "/working-0.png" to "/working-7.png".
std::span<const assets::EmbeddedAsset> tray_artwork();

}  // namespace tavro::tray
