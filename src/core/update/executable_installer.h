#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::update {

// Succeeds when <target> is an existing regular file whose folder lets us create files, so that
// a download is not wasted on a program that cannot be replaced.
tl::expected<void, std::string> check_install_target(const std::filesystem::path& target);

// Replaces the program at <target> with <program> in one step: the new file is written beside
// it, flushed to disk, made executable and renamed over it. Either the old or the new program is
// there afterwards, never a partial one.
tl::expected<void, std::string> install_executable(const std::filesystem::path& target,
                                                   std::string_view program);

}  // namespace tavro::update
