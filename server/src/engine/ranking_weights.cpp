/*
 * Reads and writes the ranking weights as a text file of "name value" lines. named_weights pairs
 * each name with a pointer into a RankingWeights, so parsing and formatting share one table.
 * Parsing starts from default-constructed weights and overwrites only the names that appear; a
 * repeated name keeps its last value.
 */
#include "ranking_weights.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "compressed_file.h"

namespace tavro::service {

// The pointers point into w and stay valid only while w lives.
std::vector<std::pair<std::string_view, double*>> named_weights(RankingWeights& w) {
  EditCosts& e = w.edits;
  return {{"substitute", &e.substitute},
          {"substitute_vowel", &e.substitute_vowel},
          {"substitute_sound_alike", &e.substitute_sound_alike},
          {"substitute_keyboard", &e.substitute_keyboard},
          {"insert", &e.insert},
          {"remove", &e.remove},
          {"double_letter", &e.double_letter},
          {"silent_letter", &e.silent_letter},
          {"transpose", &e.transpose},
          {"first_letter", &e.first_letter},
          {"sound", &w.sound},
          {"frequency", &w.frequency},
          {"proper_noun", &w.proper_noun},
          {"replacement", &w.replacement},
          {"max_edit_cost", &w.max_edit_cost}};
}

static std::string_view trimmed(std::string_view s) {
  const auto begin = s.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const auto end = s.find_last_not_of(" \t");
  return s.substr(begin, end - begin + 1);
}

tl::expected<RankingWeights, std::string> parse_ranking_weights(std::string_view text) {
  RankingWeights weights;
  const auto fields = named_weights(weights);
  std::size_t number = 0;
  for (const std::string_view raw : lines_of(text)) {
    ++number;
    // Everything after '#' is dropped and blank lines are skipped. They are still counted, so the
    // line numbers in error messages match the file.
    const std::string_view line = trimmed(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    const auto gap = line.find_first_of(" \t");
    const std::string_view name = line.substr(0, gap);
    // A name with no value gives gap == npos, which min turns into the line's length, so value is
    // empty and is rejected below.
    const std::string_view value = trimmed(line.substr(std::min(gap, line.size())));
    const auto field =
        std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
    if (field == fields.end()) {
      return tl::make_unexpected(where + "unknown weight \"" + std::string(name) + "\"");
    }
    double parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // The whole value must parse as one non-negative number: "1.5x" and "-1" are both errors.
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() || parsed < 0) {
      return tl::make_unexpected(where + "\"" + std::string(name) +
                                 "\" needs a number of zero or more");
    }
    *field->second = parsed;
  }
  return weights;
}

std::string format_ranking_weights(const RankingWeights& weights, std::string_view header) {
  // named_weights needs a non-const object, so it works on a copy.
  RankingWeights copy = weights;
  std::string out;
  for (const std::string_view line : lines_of(header)) {
    out += "# ";
    out += line;
    out += '\n';
  }
  for (const auto& [name, value] : named_weights(copy)) {
    char number[32];
    // Three decimals are written, so 0.12345 is saved as 0.123 and comes back that way when
    // parsed.
    std::snprintf(number, sizeof number, "%.3f", *value);
    out += name;
    out += ' ';
    out += number;
    out += '\n';
  }
  return out;
}

}  // namespace tavro::service
