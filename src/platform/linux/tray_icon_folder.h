#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "core/assets/page_assets.h"
#include "core/ports/tray.h"

namespace tavro::linux_backend {

// A private runtime folder holding every tray image as a small PNG, so that the indicator only
// swaps file names: decoding the full-size artwork for every frame would cost a tenth of a core.
// The folder is removed by remove(), at exit, and when the process gets SIGTERM. There is one
// per process: the exit and SIGTERM hooks know only the latest folder.
class TrayIconFolder {
 public:
  // Writes each image of <artwork> at <size> pixels to <runtime dir>/<app_id>-tray-<pid>: an
  // image of that size as it is, any other decoded and scaled; fails with the first image or
  // file error.
  static tl::expected<std::unique_ptr<TrayIconFolder>, std::string> create(
      std::span<const assets::EmbeddedAsset> artwork, const std::string& app_id, int size);
  ~TrayIconFolder();
  TrayIconFolder(const TrayIconFolder&) = delete;
  TrayIconFolder& operator=(const TrayIconFolder&) = delete;

  // The folder, to be given to the indicator as its icon theme path.
  const std::filesystem::path& path() const { return path_; }
  // The icon name of <image> inside the folder (its file name without ".png").
  static std::string icon_name(platform::TrayImage image);
  // Deletes the files and the folder; later calls do nothing.
  void remove();

 private:
  explicit TrayIconFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
  bool removed_ = false;
};

}  // namespace tavro::linux_backend
