/*
 * Gives each app folder as a fixed subfolder of one test root, or the error text set for that
 * folder. A test can point the app at a temporary tree and make any single lookup fail.
 */
#pragma once

#include <filesystem>
#include <optional>

#include "core/ports/folders.h"

namespace tavro::fake {

// Folders under one test root; any of them can be made unresolvable.
class FakeFolders final : public platform::Folders {
 public:
  explicit FakeFolders(std::filesystem::path root) : root_(std::move(root)) {}

  tl::expected<std::filesystem::path, std::string> app_data_dir() const override {
    return resolve(data_error, "data");
  }
  tl::expected<std::filesystem::path, std::string> app_log_dir() const override {
    return resolve(log_error, "state");
  }
  tl::expected<std::filesystem::path, std::string> downloads_dir() const override {
    return resolve(downloads_error, "Downloads");
  }

  tl::expected<std::filesystem::path, std::string> runtime_dir() const override {
    return resolve(runtime_error, "runtime");
  }

  // Each one, while set, makes its own folder fail with that text; the others keep resolving.
  std::optional<std::string> data_error, log_error, downloads_error, runtime_error;

 private:
  tl::expected<std::filesystem::path, std::string> resolve(const std::optional<std::string>& error,
                                                           const char* name) const {
    if (error) return tl::unexpected(*error);
    // Paths are only composed and never created on disk: for a root of /tmp/t, downloads_dir gives
    // /tmp/t/Downloads.
    return root_ / name;
  }
  std::filesystem::path root_;
};

}  // namespace tavro::fake
