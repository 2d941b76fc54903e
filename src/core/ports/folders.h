#pragma once

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace tavro::platform {

// Resolves the per-user folders of the application.
class Folders {
 public:
  virtual ~Folders() = default;
  // The persistent per-user data folder of the application (it may not exist yet).
  virtual tl::expected<std::filesystem::path, std::string> app_data_dir() const = 0;
  // The application's log folder; the diagnostic log lives in its "logs" subfolder.
  virtual tl::expected<std::filesystem::path, std::string> app_log_dir() const = 0;
  // The user's Downloads folder.
  virtual tl::expected<std::filesystem::path, std::string> downloads_dir() const = 0;
  // The user's private runtime folder, which only the user can enter; an error when the session
  // names none.
  virtual tl::expected<std::filesystem::path, std::string> runtime_dir() const = 0;
};

}  // namespace tavro::platform
