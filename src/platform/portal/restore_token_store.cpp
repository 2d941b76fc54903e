#include "platform/portal/restore_token_store.h"

#include "core/io/file_io.h"

namespace tavro::portal {

std::optional<std::string> RestoreTokenStore::load() const {
  auto token = io::read_file(path_);
  if (!token || token->empty()) return std::nullopt;
  return *token;
}

tl::expected<void, std::string> RestoreTokenStore::save(const std::string& token) const {
  if (auto folder = io::with_error_text(io::make_private_folder(path_.parent_path())); !folder) {
    return folder;
  }
  return io::with_error_text(io::write_file(path_, token, io::WriteMode::kReplace));
}

void RestoreTokenStore::drop() const {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

}  // namespace tavro::portal
