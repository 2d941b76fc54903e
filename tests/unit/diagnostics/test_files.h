#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tavro::diagnostics::test_support {

// An empty folder <area>/<name> under the test's temporary folder.
inline std::filesystem::path fresh_dir(const std::string& area, const std::string& name) {
  auto dir = std::filesystem::path(::testing::TempDir()) / area / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The whole file, byte for byte; empty when it cannot be read.
inline std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace tavro::diagnostics::test_support
