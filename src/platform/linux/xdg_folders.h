#pragma once

#include <string>

#include "core/ports/folders.h"

namespace tavro::linux_backend {

// The XDG base directories: $XDG_DATA_HOME/<id>, $XDG_STATE_HOME/<id> and the XDG Downloads
// user directory, with the XDG defaults when the variables are unset.
class XdgFolders final : public platform::Folders {
 public:
  explicit XdgFolders(std::string app_id) : app_id_(std::move(app_id)) {}
  tl::expected<std::filesystem::path, std::string> app_data_dir() const override;
  tl::expected<std::filesystem::path, std::string> app_log_dir() const override;
  tl::expected<std::filesystem::path, std::string> downloads_dir() const override;
  tl::expected<std::filesystem::path, std::string> runtime_dir() const override;

 private:
  std::string app_id_;
};

}  // namespace tavro::linux_backend
