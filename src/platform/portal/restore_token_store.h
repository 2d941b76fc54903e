#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

namespace tavro::portal {

// The remote-desktop portal's restore token, which lets a later session start without asking the
// user again. It is a credential: the file is the user's alone (0600) and nothing logs it.
class RestoreTokenStore {
 public:
  // Keeps the token in <path>; its folder is made on the first save.
  explicit RestoreTokenStore(std::filesystem::path path) : path_(std::move(path)) {}

  // The stored token; nothing when none is stored or it cannot be read.
  std::optional<std::string> load() const;
  // Replaces the stored token with <token>, readable by the user alone.
  tl::expected<void, std::string> save(const std::string& token) const;
  // Forgets the stored token; a token that was not there is forgotten too.
  void drop() const;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tavro::portal
