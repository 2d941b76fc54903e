#include "context_corrections.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "case_pattern.h"
#include "latin1_text.h"
#include "word_context.h"

namespace tavro::service {
namespace {

// Only spaces and tabs between two words keep them in one clause; a hyphen joins the parts of a
// compound, which stay as they are but still stand between their neighbours.
enum class Gap { same_clause, hyphen, clause_break };

Gap gap_of(std::string_view other) {
  if (other == "-") return Gap::hyphen;
  const bool blank =
      std::all_of(other.begin(), other.end(), [](char c) { return c == ' ' || c == '\t'; });
  return blank ? Gap::same_clause : Gap::clause_break;
}

// A break that a number, code or a quotation makes ("set too 0", "use ^C too stop"), where the
// sentence goes on, as against punctuation or a line end: looked at on the side that touches the
// clause before it (`side_before`) or the clause after it.
bool leaves_open(std::string_view gap, bool side_before) {
  const auto first = gap.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const std::string_view text = gap.substr(first, gap.find_last_not_of(" \t") + 1 - first);
  const auto near = [&](std::string_view q) {
    return side_before ? text.starts_with(q) : text.ends_with(q);
  };
  if (std::any_of(kQuotationMarks.begin(), kQuotationMarks.end(), near)) return true;
  const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  const char c = side_before ? text.front() : text.back();
  if (alnum(c) || c == '^') return true;
  // "-1", not a dash between two clauses.
  return side_before && c == '-' && text.size() > 1 && alnum(text[1]);
}

// A word no rule matches, standing for what a rule must not see through (a hyphen, a word that is
// not Latin-1).
constexpr std::string_view kOpaque = "-";

// The Latin-1 form of a word with a typographic apostrophe made straight, as the rules write it.
std::optional<std::string> rule_latin1(std::string_view utf8_word) {
  constexpr std::string_view kTypographic = "\u2019";
  std::string word;
  word.reserve(utf8_word.size());
  for (std::size_t at = 0; at < utf8_word.size();) {
    if (utf8_word.substr(at).starts_with(kTypographic)) {
      word += '\'';
      at += kTypographic.size();
    } else {
      word += utf8_word[at++];
    }
  }
  return to_latin1(word);
}

// A word may be changed for its context when it is in lower case, capitalised where a sentence
// opens, or in capitals in a text in capitals; names, acronyms and the parts of a hyphenated
// compound stay.
bool may_change(const Token& token, const std::string& latin1, bool shouting, bool by_hyphen) {
  if (by_hyphen) return false;
  switch (case_pattern_of(latin1)) {
    case CasePattern::lower:
      return true;
    case CasePattern::capitalised:
      return token.sentence_start;
    case CasePattern::upper:
      return shouting;
    case CasePattern::mixed:
      return false;
  }
  return false;
}

}  // namespace

std::vector<std::optional<std::string>> context_corrections(
    const ContextRules& rules, const std::vector<Token>& tokens,
    const std::vector<std::string_view>& pieces, bool shouting) {
  std::vector<std::optional<std::string>> changes(tokens.size());
  if (rules.empty()) return changes;
  std::vector<std::string> clause;
  std::vector<std::size_t> token_of;  // SIZE_MAX for the stand-in of a hyphen
  std::vector<bool> changeable;
  // A compound written apart becomes its first word written together with the second, in the
  // first word's casing; the space and the second word go.
  auto join = [&](std::size_t w) {
    const std::size_t first = token_of[w];
    const std::size_t second = token_of[w + 1];
    const auto latin1 = rule_latin1(pieces[first]);
    const auto joined = to_latin1(clause[w] + clause[w + 1]);
    if (!latin1 || !joined) return false;
    changes[first] = from_latin1(apply_case_pattern(case_pattern_of(*latin1), *joined));
    for (std::size_t t = first + 1; t <= second; ++t) changes[t] = std::string();
    return true;
  };
  ClauseEdges edges;
  auto finish_clause = [&] {
    // A compound written apart is joined first; its two words take no other change.
    std::vector<bool> joined(clause.size(), false);
    for (std::size_t w = 0; w + 1 < clause.size(); ++w) {
      if (changeable[w] && changeable[w + 1] && rules.joins(clause, w) && join(w)) {
        joined[w] = joined[w + 1] = true;
        ++w;
      }
    }
    const auto made = rules.clause_changes(clause, changeable, joined, edges);
    for (std::size_t w = 0; w < clause.size(); ++w) {
      if (!made[w]) continue;
      const auto latin1 = rule_latin1(pieces[token_of[w]]);
      const auto target = to_latin1(*made[w]);
      if (!latin1 || !target) continue;
      changes[token_of[w]] = from_latin1(apply_case_pattern(case_pattern_of(*latin1), *target));
    }
    clause.clear();
    token_of.clear();
    changeable.clear();
  };
  bool after_hyphen = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != Token::Kind::word) {
      const Gap gap = gap_of(pieces[i]);
      if (gap == Gap::clause_break) {
        edges.open_end = leaves_open(pieces[i], true);
        finish_clause();
        edges.open_start = leaves_open(pieces[i], false);
      }
      if (gap == Gap::hyphen) {
        if (!changeable.empty()) changeable.back() = false;
        clause.emplace_back(kOpaque);
        token_of.push_back(SIZE_MAX);
        changeable.push_back(false);
      }
      after_hyphen = gap == Gap::hyphen;
      continue;
    }
    const auto latin1 = rule_latin1(pieces[i]);
    clause.push_back(latin1 ? from_latin1(lower_latin1(*latin1)) : std::string(kOpaque));
    token_of.push_back(i);
    changeable.push_back(latin1 && may_change(tokens[i], *latin1, shouting, after_hyphen));
    after_hyphen = false;
  }
  edges.open_end = false;
  finish_clause();
  return changes;
}

}  // namespace tavro::service
