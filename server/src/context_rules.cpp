#include "context_rules.h"

#include <algorithm>
#include <sstream>

#include "compressed_file.h"

namespace tavro::service {
namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::vector<std::string> fields_of(std::string_view line) {
  std::vector<std::string> fields;
  std::istringstream in{std::string(line)};
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

}  // namespace

tl::expected<ContextRules::Element, std::string> ContextRules::parse_element(
    std::string_view text) const {
  Element element;
  if (text.starts_with('!')) {
    element.negated = true;
    text.remove_prefix(1);
  }
  for (const std::string_view part : split(text, '|')) {
    Alternative alternative;
    if (part.empty()) return tl::make_unexpected("an empty alternative");
    if (part == "^") {
      alternative.kind = Alternative::Kind::clause_start;
    } else if (part == "$") {
      alternative.kind = Alternative::Kind::clause_end;
    } else if (part.starts_with('@')) {
      alternative.kind = Alternative::Kind::set;
      alternative.text = part.substr(1);
      if (!sets_.count(alternative.text))
        return tl::make_unexpected("the set @" + alternative.text + " is not defined above");
    } else if (part.starts_with('%')) {
      alternative.kind = Alternative::Kind::classes;
      alternative.text = part.substr(1);
    } else {
      alternative.text = part;
    }
    element.alternatives.push_back(std::move(alternative));
  }
  return element;
}

tl::expected<ContextRules, std::string> ContextRules::parse(std::string_view rules,
                                                            std::string_view grammar) {
  ContextRules result;
  for (const std::string_view line : lines_of(grammar)) {
    const auto fields = split(line, '\t');
    if (fields.size() != 3) continue;
    const std::string form(fields[0]);
    result.verbs_[form] = Verb{std::string(fields[1]), std::string(fields[2])};
    // Of several present forms, the regular one ("lærer", not an old plural) wins.
    if (fields[1].find('p') != std::string_view::npos) {
      auto& present = result.present_of_[std::string(fields[2])];
      if (present.empty() || form.starts_with(fields[2])) present = form;
    }
  }
  std::size_t number = 0;
  for (const std::string_view line : lines_of(rules)) {
    ++number;
    const auto fields = fields_of(line);
    if (fields.empty() || fields.front().starts_with('#')) continue;
    auto fail = [&](const std::string& why) {
      return tl::make_unexpected("line " + std::to_string(number) + ": " + why);
    };
    if (fields.front().starts_with('@') && fields.size() > 1 && fields[1] == "=") {
      if (fields.size() < 3) return fail("a set is \"@name = word ...\"");
      auto& set = result.sets_[fields.front().substr(1)];
      set.insert(fields.begin() + 2, fields.end());
      continue;
    }
    Rule rule;
    rule.line = number;
    bool has_change = false;
    for (const std::string& field : fields) {
      std::string_view text = field;
      if (text.starts_with('{') && text.ends_with('}')) {
        const auto arrow = text.rfind('>');
        if (has_change || arrow == std::string_view::npos) {
          return fail("a rule changes exactly one word, as {from>to}");
        }
        rule.to = std::string(text.substr(arrow + 1, text.size() - arrow - 2));
        if (rule.to.empty() ||
            (rule.to.starts_with('=') && rule.to != "=inf" && rule.to != "=pres"))
          return fail("a change leads to a word, =inf or =pres");
        text = text.substr(1, arrow - 1);
        rule.change = rule.elements.size();
        has_change = true;
      }
      auto element = result.parse_element(text);
      if (!element) return fail(element.error());
      rule.elements.push_back(std::move(*element));
    }
    if (!has_change) return fail("a rule changes exactly one word, as {from>to}");
    result.rules_.push_back(std::move(rule));
  }
  return result;
}

bool ContextRules::matches(const Alternative& alternative, const std::vector<std::string>& clause,
                           std::ptrdiff_t position) const {
  const bool inside = position >= 0 && position < static_cast<std::ptrdiff_t>(clause.size());
  switch (alternative.kind) {
    case Alternative::Kind::clause_start:
      return position < 0;
    case Alternative::Kind::clause_end:
      return position >= static_cast<std::ptrdiff_t>(clause.size());
    default:
      break;
  }
  if (!inside) return false;
  const std::string& word = clause[static_cast<std::size_t>(position)];
  switch (alternative.kind) {
    case Alternative::Kind::word:
      return word == alternative.text;
    case Alternative::Kind::set:
      return sets_.at(alternative.text).count(word) > 0;
    case Alternative::Kind::classes: {
      const auto verb = verbs_.find(word);
      return verb != verbs_.end() &&
             verb->second.classes.find_first_of(alternative.text) != std::string::npos;
    }
    default:
      return false;
  }
}

bool ContextRules::matches(const Element& element, const std::vector<std::string>& clause,
                           std::ptrdiff_t position) const {
  const bool any = std::any_of(element.alternatives.begin(), element.alternatives.end(),
                               [&](const Alternative& a) { return matches(a, clause, position); });
  return any != element.negated;
}

std::optional<std::string> ContextRules::target(const Rule& rule, const std::string& word) const {
  if (!rule.to.starts_with('=')) return rule.to;
  const auto verb = verbs_.find(word);
  if (verb == verbs_.end()) return std::nullopt;
  if (rule.to == "=inf") {
    // The infinitive must itself be a form the grammar knows as one.
    const auto lemma = verbs_.find(verb->second.lemma);
    if (lemma == verbs_.end() || lemma->second.classes.find('i') == std::string::npos)
      return std::nullopt;
    return verb->second.lemma;
  }
  // A form that is already finite ("så", the past of "se") is no infinitive to mend.
  if (verb->second.classes.find_first_of("ptm") != std::string::npos) return std::nullopt;
  const auto present = present_of_.find(verb->second.lemma);
  if (present == present_of_.end()) return std::nullopt;
  return present->second;
}

std::optional<std::string> ContextRules::replacement(const std::vector<std::string>& clause,
                                                     std::size_t at) const {
  for (const Rule& rule : rules_) {
    const auto start = static_cast<std::ptrdiff_t>(at) - static_cast<std::ptrdiff_t>(rule.change);
    bool all = true;
    for (std::size_t i = 0; all && i < rule.elements.size(); ++i) {
      all = matches(rule.elements[i], clause, start + static_cast<std::ptrdiff_t>(i));
    }
    if (!all) continue;
    if (auto to = target(rule, clause[at]); to && *to != clause[at]) return to;
  }
  return std::nullopt;
}

}  // namespace tavro::service
