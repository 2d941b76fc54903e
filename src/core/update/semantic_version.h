#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace tavro::update {

// A semantic version "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]", ordered by semver precedence.
class SemanticVersion {
 public:
  // The version that <text> spells exactly, or why it is not a semantic version.
  static tl::expected<SemanticVersion, std::string> parse(std::string_view text);

  // Precedence order: build metadata is ignored, a pre-release sorts below its release.
  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
  // Equal precedence (so "1.0.0+a" equals "1.0.0+b").
  friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) {
    return (a <=> b) == std::strong_ordering::equal;
  }

 private:
  std::uint64_t major_ = 0;
  std::uint64_t minor_ = 0;
  std::uint64_t patch_ = 0;
  std::vector<std::string> prerelease_;
};

}  // namespace tavro::update
