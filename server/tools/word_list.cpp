// tavro-word-list: writes every word form of a Hunspell dictionary, one per line, for the
// service's candidate index, and the corpus counts of those forms. It reads the affix expansion
// of the dictionary (unmunch output) and the dictionary's own stems, drops flag residue, adds the
// corpus words that Hunspell accepts but the expansion lacks (compounds, mostly), and keeps only
// forms Hunspell accepts, so that the index never proposes a word the checker would reject and
// the service may take any listed form as known. It also writes the corpus words that Hunspell
// rejects but the corpus uses again and again, with their counts: terms such as "sudo", "codec"
// or "systemd", which the service leaves as written unless a listed word is far more common.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <hunspell/hunspell.hxx>

#include "latin1_text.h"

namespace {

// The word part of a line: flags after '/' and trailing hyphens or apostrophes of prefix-only
// forms are dropped.
std::string clean(std::string line) {
  if (const auto slash = line.find('/'); slash != std::string::npos) line.resize(slash);
  if (const auto space = line.find_first_of(" \t"); space != std::string::npos) line.resize(space);
  while (!line.empty() && (line.back() == '-' || line.back() == '\'' || line.back() == '.')) {
    line.pop_back();
  }
  return line;
}

std::string lower_utf8(const std::string& word) {
  const auto latin1 = tavro::service::to_latin1(word);
  return latin1 ? tavro::service::from_latin1(tavro::service::lower_latin1(*latin1)) : word;
}

// The forms of the dictionary and its expansion that Hunspell accepts.
bool read_forms(Hunspell& hunspell, const char* dic, const char* expanded,
                std::set<std::string>& words) {
  std::size_t rejected = 0;
  for (const char* source : {dic, expanded}) {
    std::ifstream in(source);
    if (!in) {
      std::cerr << "tavro-word-list: cannot read " << source << "\n";
      return false;
    }
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
      if (std::exchange(first, false) && source == dic) continue;  // the .dic's count line
      std::string word = clean(line);
      if (word.empty() || words.count(word)) continue;
      if (hunspell.spell(word)) {
        words.insert(std::move(word));
      } else {
        ++rejected;
      }
    }
  }
  std::cerr << "tavro-word-list: " << words.size() << " dictionary forms kept, " << rejected
            << " rejected by Hunspell\n";
  return true;
}

// "<word>\t<count>" lines (lower case).
bool read_counts(const char* path, std::map<std::string, std::uint64_t>& counts) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "tavro-word-list: cannot read " << path << "\n";
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) continue;
    counts[line.substr(0, tab)] += std::stoull(line.substr(tab + 1));
  }
  return true;
}

// A word that Hunspell rejects is kept as a term from this many uses on: fewer are mostly slips.
constexpr std::uint64_t kMinTermCount = 3;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::cerr << "usage: tavro-word-list <dictionary.aff> <dictionary.dic> <expanded.txt> "
                 "<corpus counts> <out words> <out counts> <out terms>\n";
    return 2;
  }
  Hunspell hunspell(argv[1], argv[2]);
  std::set<std::string> words;
  std::map<std::string, std::uint64_t> corpus;
  if (!read_forms(hunspell, argv[2], argv[3], words) || !read_counts(argv[4], corpus)) return 1;

  std::set<std::string> lower_forms;
  for (const auto& w : words) lower_forms.insert(lower_utf8(w));
  std::uint64_t tokens = 0;
  std::uint64_t covered = 0;
  std::size_t added = 0;
  std::map<std::string, std::uint64_t> terms;
  for (const auto& [word, count] : corpus) {
    tokens += count;
    if (lower_forms.count(word)) {
      covered += count;
    } else if (hunspell.spell(word)) {
      words.insert(word);
      lower_forms.insert(word);
      ++added;
    } else if (count >= kMinTermCount) {
      terms.emplace(word, count);
    }
  }
  std::cerr << "tavro-word-list: the dictionary's forms cover "
            << (tokens ? 100.0 * static_cast<double>(covered) / static_cast<double>(tokens) : 0)
            << "% of " << tokens << " corpus words; " << added
            << " corpus words that Hunspell accepts added\n";

  std::ofstream out(argv[5]);
  for (const auto& w : words) out << w << '\n';
  std::ofstream freq(argv[6]);
  std::size_t counted = 0;
  for (const auto& [word, count] : corpus) {
    if (!lower_forms.count(word)) continue;
    freq << word << '\t' << count << '\n';
    ++counted;
  }
  std::ofstream term_out(argv[7]);
  for (const auto& [word, count] : terms) term_out << word << '\t' << count << '\n';
  if (!out || !freq || !term_out) {
    std::cerr << "tavro-word-list: cannot write " << argv[5] << ", " << argv[6] << " or " << argv[7]
              << "\n";
    return 1;
  }
  std::cerr << "tavro-word-list: " << words.size() << " forms written, " << counted
            << " of them with a corpus count; " << terms.size() << " terms\n";
  return 0;
}
