/*
 * Scores how far a typed word is from an intended one, with cheaper costs for common slips. An
 * EditModel is built once per language: its constructor fills a 256×256 table of
 * letter-substitution costs and a per-letter silent flag. cost() then runs a weighted optimal
 * string alignment that reads those tables, asks extra_letter() the price of each inserted or
 * removed letter, and stops early once the limit is passed. osa_distance() is the same alignment
 * with unit costs. Both give up on any word of kMaxLen bytes or more.
 */
#include "edit_cost.h"
#include "latin1_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tavro::service {
namespace {

// The distance matrices are fixed arrays of this size on each side, and a word needs one more row
// than its length, so both distances reject lengths from kMaxLen upward before indexing.
constexpr std::size_t kMaxLen = 64;

bool is_vowel(unsigned char c) {
  return is_vowel_latin1(c);
}

// Letters that stand for the same or a close sound in writing.
bool sound_alike(Language language, unsigned char a, unsigned char b) {
  static constexpr std::array<std::string_view, 7> common{"gk",   "bp", "dt", "vw",
                                                          "ckqs", "sz", "fv"};
  static constexpr std::array<std::string_view, 3> danish{"jg", "\xE6\x65", "\xE5o"};
  auto same_group = [&](std::string_view group) {
    return group.find(static_cast<char>(a)) != std::string_view::npos &&
           group.find(static_cast<char>(b)) != std::string_view::npos;
  };
  for (const auto group : common) {
    if (same_group(group)) return true;
  }
  if (language == Language::danish) {
    for (const auto group : danish) {
      if (same_group(group)) return true;
    }
  }
  return false;
}

struct KeyPosition {
  int row = -1;
  int column = 0;
};

// A byte found on none of the three rows keeps row -1, which keyboard_neighbours() treats as
// having no neighbours.
KeyPosition key_position(Language language, unsigned char c) {
  static constexpr std::array<std::string_view, 3> english{"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::array<std::string_view, 3> danish{"qwertyuiop\xE5", "asdfghjkl\xE6\xF8",
                                                          "zxcvbnm"};
  const auto& rows = language == Language::danish ? danish : english;
  for (int row = 0; row < 3; ++row) {
    const auto col = rows[static_cast<std::size_t>(row)].find(static_cast<char>(c));
    if (col != std::string_view::npos) return {row, static_cast<int>(col)};
  }
  return {};
}

bool keyboard_neighbours(Language language, unsigned char a, unsigned char b) {
  const KeyPosition pa = key_position(language, a);
  const KeyPosition pb = key_position(language, b);
  if (pa.row < 0 || pb.row < 0) return false;
  // Rows are staggered by about half a key to the right.
  const int dr = pb.row - pa.row;
  const int dc = pb.column - pa.column;
  if (dr == 0) return std::abs(dc) == 1;
  if (dr == 1) return dc == 0 || dc == -1;
  if (dr == -1) return dc == 0 || dc == 1;
  return false;
}

bool silent(Language language, unsigned char c) {
  if (language == Language::danish) return c == 'd' || c == 'h' || c == 'e' || c == 'g' || c == 'v';
  return c == 'e' || c == 'h' || c == 'u';
}

}  // namespace

EditModel::EditModel(Language language, const EditCosts& costs) : costs_(costs) {
  for (int a = 0; a < 256; ++a) {
    const auto ca = static_cast<unsigned char>(a);
    silent_[ca] = silent(language, ca);
    for (int b = 0; b < 256; ++b) {
      const auto cb = static_cast<unsigned char>(b);
      // The order of tests sets the precedence: equal letters cost 0, a vowel pair takes the vowel
      // cost even when it also sounds alike or sits on adjacent keys, then sound-alike, then
      // keyboard.
      double c = costs.substitute;
      if (ca == cb) {
        c = 0;
      } else if (is_vowel(ca) && is_vowel(cb)) {
        c = costs.substitute_vowel;
      } else if (sound_alike(language, ca, cb)) {
        c = costs.substitute_sound_alike;
      } else if (keyboard_neighbours(language, ca, cb)) {
        c = costs.substitute_keyboard;
      }
      substitute_[ca][cb] = static_cast<float>(c);
    }
  }
}

// The cost of a letter `c` that one word has and the other lacks, next to `before` and `after`.
double EditModel::extra_letter(unsigned char c, unsigned char before, unsigned char after,
                               double base) const {
  // The doubling test comes before the silent one, so an extra 'e' next to another 'e' costs
  // double_letter, not silent_letter.
  if (c == before || c == after) return costs_.double_letter;
  if (silent_[c]) return costs_.silent_letter;
  return base;
}

// A letter in `s` missing from `t` is charged the insert cost, and one in `t` missing from `s` the
// remove cost, each lowered by extra_letter() when doubled or silent.
double EditModel::cost(std::string_view s, std::string_view t, double limit) const {
  if (s.size() >= kMaxLen || t.size() >= kMaxLen) return limit + 1;
  const std::size_t n = s.size();
  const std::size_t m = t.size();
  auto u = [](std::string_view w, std::size_t i) {
    return i < w.size() ? static_cast<unsigned char>(w[i]) : static_cast<unsigned char>(0);
  };
  auto prev = [](std::string_view w, std::size_t i) {
    return i > 0 ? static_cast<unsigned char>(w[i - 1]) : static_cast<unsigned char>(0);
  };
  std::array<std::array<double, kMaxLen>, kMaxLen> d;
  d[0][0] = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    // s has a letter that t lacks: the writer typed one too many.
    d[i][0] = d[i - 1][0] + extra_letter(u(s, i - 1), prev(s, i - 1), u(s, i), costs_.insert);
  }
  for (std::size_t j = 1; j <= m; ++j) {
    d[0][j] = d[0][j - 1] + extra_letter(u(t, j - 1), prev(t, j - 1), u(t, j), costs_.remove);
  }
  for (std::size_t i = 1; i <= n; ++i) {
    // Once every cell of a row exceeds `limit`, the function returns limit + 1 without filling the
    // remaining rows.
    double row_min = limit + 1;
    const unsigned char a = u(s, i - 1);
    const double insert_a = extra_letter(a, prev(s, i - 1), u(s, i), costs_.insert);
    for (std::size_t j = 1; j <= m; ++j) {
      const unsigned char b = u(t, j - 1);
      double best = d[i - 1][j - 1] + substitute_[a][b];
      best = std::min(best, d[i - 1][j] + insert_a);
      best = std::min(best, d[i][j - 1] + extra_letter(b, prev(t, j - 1), u(t, j), costs_.remove));
      // Example: "teh" against "the" at i = 3, j = 3 has a = 'h' and b = 'e' swapped, so the cell
      // takes d[1][1] + transpose = 0 + 0.6.
      if (i > 1 && j > 1 && a == u(t, j - 2) && u(s, i - 2) == b && a != b) {
        best = std::min(best, d[i - 2][j - 2] + costs_.transpose);
      }
      d[i][j] = best;
      row_min = std::min(row_min, best);
    }
    if (row_min > limit) return limit + 1;
  }
  // The first-letter charge is added only after the alignment is done, so the early exit above
  // never counts it.
  if (n > 0 && m > 0 && s[0] != t[0]) return d[n][m] + costs_.first_letter;
  return d[n][m];
}

int osa_distance(std::string_view a, std::string_view b, int limit) {
  const int n = static_cast<int>(a.size());
  const int m = static_cast<int>(b.size());
  // Each unit edit changes the length by at most one, so a length gap above `limit` already
  // settles the answer.
  if (std::abs(n - m) > limit) return limit + 1;
  if (n >= static_cast<int>(kMaxLen) || m >= static_cast<int>(kMaxLen)) return limit + 1;
  // Three rolling rows are kept because the transposition reads row i - 2, which is the slot (i +
  // 1) % 3.
  std::array<std::array<std::uint8_t, kMaxLen>, 3> rows{};
  // rows[(i) % 3] holds row i.
  for (int j = 0; j <= m; ++j) rows[0][static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(j);
  for (int i = 1; i <= n; ++i) {
    auto& cur = rows[static_cast<std::size_t>(i % 3)];
    const auto& up = rows[static_cast<std::size_t>((i - 1) % 3)];
    const auto& up2 = rows[static_cast<std::size_t>((i + 1) % 3)];
    cur[0] = static_cast<std::uint8_t>(i);
    int row_min = i;
    for (int j = 1; j <= m; ++j) {
      const auto J = static_cast<std::size_t>(j);
      const int cost = a[static_cast<std::size_t>(i - 1)] == b[J - 1] ? 0 : 1;
      int v = std::min({up[J] + 1, cur[J - 1] + 1, up[J - 1] + cost});
      if (i > 1 && j > 1 && a[static_cast<std::size_t>(i - 1)] == b[J - 2] &&
          a[static_cast<std::size_t>(i - 2)] == b[J - 1]) {
        v = std::min(v, up2[J - 2] + 1);
      }
      cur[J] = static_cast<std::uint8_t>(std::min(v, 255));
      row_min = std::min(row_min, v);
    }
    if (row_min > limit) return limit + 1;
  }
  return rows[static_cast<std::size_t>(n % 3)][static_cast<std::size_t>(m)];
}

}  // namespace tavro::service
