#include "core/update/semantic_version.h"

#include <algorithm>
#include <charconv>

namespace tavro::update {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool is_numeric(std::string_view identifier) {
  return !identifier.empty() &&
         std::ranges::all_of(identifier, [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// One dot-separated identifier of a pre-release or build part: not empty, [0-9A-Za-z-] only.
bool is_valid_identifier(std::string_view identifier) {
  return !identifier.empty() && std::ranges::all_of(identifier, is_identifier_char);
}

// A numeric field: digits only, no leading zero, fits in 64 bits.
bool parse_number(std::string_view text, std::uint64_t& value) {
  if (!is_numeric(text) || (text.size() > 1 && text.front() == '0')) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const bool a_numeric = is_numeric(a);
  const bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    // Without leading zeros, the longer number is the larger; this holds beyond 64 bits.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

tl::expected<SemanticVersion, std::string> SemanticVersion::parse(std::string_view text) {
  const auto malformed = [&](std::string_view why) {
    return tl::unexpected("\"" + std::string(text) +
                          "\" is not a semantic version: " + std::string(why));
  };
  std::string_view rest = text;
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    if (!std::ranges::all_of(split(rest.substr(plus + 1), '.'), is_valid_identifier))
      return malformed("the build metadata is not dot-separated [0-9A-Za-z-] identifiers");
    rest = rest.substr(0, plus);
  }
  SemanticVersion version;
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    for (std::string_view identifier : split(rest.substr(dash + 1), '.')) {
      if (!is_valid_identifier(identifier))
        return malformed("the pre-release is not dot-separated [0-9A-Za-z-] identifiers");
      if (is_numeric(identifier) && identifier.size() > 1 && identifier.front() == '0')
        return malformed("a numeric pre-release identifier has a leading zero");
      version.prerelease_.emplace_back(identifier);
    }
    rest = rest.substr(0, dash);
  }
  const auto core = split(rest, '.');
  if (core.size() != 3 || !parse_number(core[0], version.major_) ||
      !parse_number(core[1], version.minor_) || !parse_number(core[2], version.patch_))
    return malformed("expected MAJOR.MINOR.PATCH, each a number without leading zeros");
  return version;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (const auto order = a.major_ <=> b.major_; std::is_neq(order)) return order;
  if (const auto order = a.minor_ <=> b.minor_; std::is_neq(order)) return order;
  if (const auto order = a.patch_ <=> b.patch_; std::is_neq(order)) return order;
  // A release outranks every pre-release of the same version.
  if (a.prerelease_.empty() != b.prerelease_.empty())
    return a.prerelease_.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  const std::size_t common = std::min(a.prerelease_.size(), b.prerelease_.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const auto order = compare_identifiers(a.prerelease_[i], b.prerelease_[i]);
        std::is_neq(order))
      return order;
  }
  return a.prerelease_.size() <=> b.prerelease_.size();
}

}  // namespace tavro::update
