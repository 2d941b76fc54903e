// tavro-word-list: writes every word form of a Hunspell dictionary, one per line, for the
// service's candidate index. It reads the affix expansion of the dictionary (unmunch output) and
// the dictionary's own stems, drops flag residue, and keeps only the forms Hunspell accepts, so
// that the index never proposes a word the checker would reject.
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <utility>

#include <hunspell/hunspell.hxx>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: tavro-word-list <dictionary.aff> <dictionary.dic> <expanded.txt> <out>\n";
    return 2;
  }
  Hunspell hunspell(argv[1], argv[2]);
  std::set<std::string> words;
  std::size_t rejected = 0;
  for (const char* source : {argv[2], argv[3]}) {
    std::ifstream in(source);
    if (!in) {
      std::cerr << "tavro-word-list: cannot read " << source << "\n";
      return 1;
    }
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
      if (std::exchange(first, false) && source == argv[2]) continue;  // the .dic's count line
      std::string word = clean(line);
      if (word.size() < 1 || words.count(word)) continue;
      if (hunspell.spell(word)) {
        words.insert(std::move(word));
      } else {
        ++rejected;
      }
    }
  }
  std::ofstream out(argv[4]);
  for (const auto& w : words) out << w << '\n';
  if (!out) {
    std::cerr << "tavro-word-list: cannot write " << argv[4] << "\n";
    return 1;
  }
  std::cerr << "tavro-word-list: " << words.size() << " forms kept, " << rejected
            << " rejected by Hunspell\n";
  return 0;
}
