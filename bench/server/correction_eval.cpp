// tavro-correction-eval: measures the correction engine on the evaluation set that
// make_eval_data.py builds, side by side with Hunspell's own first suggestion, and with --fit
// searches ranking weights on the training half of the pairs.
//
//   python3 bench/server/make_eval_data.py --data build/server/data --out build/bench/server/eval
//   build/bench/server/tavro-correction-eval --eval build/bench/server/eval
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corrector.h"
#include "latin1_text.h"
#include "phonetic_key.h"
#include "tokeniser.h"

namespace {

using namespace tavro::service;
using Clock = std::chrono::steady_clock;

struct Pair {
  std::string wrong;  // UTF-8
  std::string right;  // UTF-8
  bool train = false;
};

struct Args {
  std::string eval_dir;
  std::string data_dir = TAVRO_SERVICE_DATA_DIR;
  // Hunspell is asked for every test pair unless limited (its suggestions take about three
  // minutes for the Danish pairs).
  std::size_t hunspell_limit = SIZE_MAX;
  std::string fit;   // language code to fit, or empty
  std::string only;  // language code to measure alone, or empty
  std::size_t text_threads = std::max(1U, std::thread::hardware_concurrency());
};

std::vector<Pair> read_pairs(const std::string& path) {
  std::vector<Pair> pairs;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Pair p;
    std::string split;
    std::getline(fields, p.wrong, '\t');
    std::getline(fields, p.right, '\t');
    std::getline(fields, split, '\t');
    p.train = split == "train";
    if (!p.wrong.empty() && !p.right.empty()) pairs.push_back(std::move(p));
  }
  return pairs;
}

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string lower_utf8(const std::string& s) {
  const auto l = to_latin1(s);
  return l ? from_latin1(lower_latin1(*l)) : s;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
  return v[std::min(i, v.size() - 1)];
}

struct Accuracy {
  std::size_t total = 0;
  std::size_t engine_right = 0;
  std::size_t hunspell_total = 0;
  std::size_t hunspell_right = 0;
  std::size_t engine_right_on_hunspell_pairs = 0;  // the engine on the pairs Hunspell was asked
  std::size_t skipped_known = 0;
  std::vector<double> micros;
};

// Top-1 on the test half: what the corrector makes of the word alone in running text (a word it
// leaves unchanged counts as wrong) and Hunspell's first suggestion.
Accuracy measure_pairs(const LanguageEngine& engine, const LanguageEngine& foreign,
                       const std::vector<Pair>& pairs, std::size_t hunspell_limit) {
  Accuracy acc;
  for (const Pair& p : pairs) {
    if (p.train) continue;
    if (engine.is_known(p.wrong)) {
      ++acc.skipped_known;
      continue;
    }
    const auto latin1 = to_latin1(p.wrong);
    if (!latin1) continue;
    ++acc.total;
    const auto start = Clock::now();
    const auto best = correct_word(engine, p.wrong, WordContext{}, &foreign);
    acc.micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    const bool engine_right = best && lower_utf8(*best) == lower_utf8(p.right);
    if (engine_right) ++acc.engine_right;
    if (acc.hunspell_total < hunspell_limit) {
      ++acc.hunspell_total;
      if (engine_right) ++acc.engine_right_on_hunspell_pairs;
      const auto suggestions = engine.hunspell_suggestions(p.wrong);
      if (!suggestions.empty() && lower_utf8(suggestions.front()) == lower_utf8(p.right)) {
        ++acc.hunspell_right;
      }
    }
  }
  return acc;
}

double pct(std::size_t n, std::size_t d) {
  return d ? 100.0 * static_cast<double>(n) / static_cast<double>(d) : 0;
}

void print_accuracy(const char* what, const Accuracy& a) {
  std::printf(
      "  %-24s top-1 %5.1f%% (n=%zu); on the same first %zu: engine %5.1f%%, Hunspell %5.1f%%; "
      "time per word median %.0f us, p99 %.0f us [%zu misspellings Hunspell accepts skipped]\n",
      what, pct(a.engine_right, a.total), a.total, a.hunspell_total,
      pct(a.engine_right_on_hunspell_pairs, a.hunspell_total),
      pct(a.hunspell_right, a.hunspell_total), percentile(a.micros, 0.5),
      percentile(a.micros, 0.99), a.skipped_known);
}

// Words of clean sentences that the corrector changes.
void measure_false_changes(const Corrector& corrector, Language language,
                           const std::vector<std::string>& sentences) {
  std::size_t words = 0;
  std::size_t changed = 0;
  std::vector<std::string> examples;
  for (const auto& s : sentences) {
    const std::string out = corrector.correct(language, s);
    const auto before = tokenise(s);
    const auto after = tokenise(out);
    std::size_t wi = 0;
    std::vector<std::string> after_words;
    for (const auto& t : after) {
      if (t.kind == Token::Kind::word) after_words.push_back(out.substr(t.begin, t.size));
    }
    for (const auto& t : before) {
      if (t.kind != Token::Kind::word) continue;
      ++words;
      const std::string w = s.substr(t.begin, t.size);
      if (wi < after_words.size() && after_words[wi] != w) {
        ++changed;
        if (examples.size() < 12) examples.push_back(w + "->" + after_words[wi]);
      }
      ++wi;
    }
  }
  std::printf("  clean text: %zu of %zu words changed (%.2f%%); e.g.", changed, words,
              pct(changed, words));
  for (const auto& e : examples) std::printf(" %s", e.c_str());
  std::printf("\n");
}

// A 3000-character text from clean sentences with 10% of its longer words misspelt.
std::string misspelt_text(const std::vector<std::string>& sentences, std::mt19937& rng) {
  std::string text;
  std::uniform_int_distribution<std::size_t> pick(0, sentences.size() - 1);
  while (text.size() < 3000) text += sentences[pick(rng)] + " ";
  text.resize(3000);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0x80) text.pop_back();
  const auto tokens = tokenise(text);
  std::string out;
  std::uniform_real_distribution<double> chance(0, 1);
  std::size_t last = 0;
  for (const auto& t : tokens) {
    std::string piece = text.substr(t.begin, t.size);
    if (t.kind == Token::Kind::word && piece.size() >= 4 && chance(rng) < 0.1) {
      const std::size_t i = 1 + rng() % (piece.size() - 2);
      if (static_cast<unsigned char>(piece[i]) < 0x80 &&
          static_cast<unsigned char>(piece[i + 1]) < 0x80) {
        std::swap(piece[i], piece[i + 1]);
      } else {
        piece.insert(i, 1, 'x');
      }
    }
    out += piece;
    last = t.begin + t.size;
  }
  (void)last;
  return out;
}

void measure_text_time(const Corrector& corrector, Language language,
                       const std::vector<std::string>& sentences) {
  std::mt19937 rng(7);
  std::vector<double> millis;
  for (int i = 0; i < 200; ++i) {
    const std::string text = misspelt_text(sentences, rng);
    const auto start = Clock::now();
    const std::string out = corrector.correct(language, text);
    millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::printf(
      "  3000-character text, 10%% of words misspelt: median %.2f ms, p99 %.2f ms (n=%zu)\n",
      percentile(millis, 0.5), percentile(millis, 0.99), millis.size());
}

// Coordinate search over the ranking weights on the training half.
void fit(const LanguageEngine& engine, const std::vector<Pair>& all) {
  struct Prepared {
    std::string wrong;
    std::string key;
    std::string right;
    std::vector<WordId> ids;
  };
  std::vector<Prepared> prepared;
  for (const Pair& p : all) {
    if (!p.train || engine.is_known(p.wrong)) continue;
    const auto w = to_latin1(p.wrong);
    const auto r = to_latin1(p.right);
    if (!w || !r) continue;
    const std::string lw = lower_latin1(*w);
    prepared.push_back(
        {lw, phonetic_key(engine.language(), lw), lower_latin1(*r), engine.candidates(lw)});
  }
  auto evaluate = [&](const RankingWeights& weights) {
    const EditModel edits(engine.language(), weights.edits);
    std::size_t right = 0;
    for (const auto& p : prepared) {
      double best = 1e9;
      WordId best_id = 0;
      bool any = false;
      for (const WordId id : p.ids) {
        const auto s = engine.score(p.wrong, p.key, id, weights, edits);
        if (s && s->score < best) {
          best = s->score;
          best_id = id;
          any = true;
        }
      }
      if (any && engine.words().lower(best_id) == p.right) ++right;
    }
    return pct(right, prepared.size());
  };
  RankingWeights w = engine.weights();
  double best = evaluate(w);
  std::printf("fit on %zu training pairs: start %.2f%%\n", prepared.size(), best);
  std::vector<std::pair<const char*, double*>> params{
      {"substitute", &w.edits.substitute},
      {"substitute_vowel", &w.edits.substitute_vowel},
      {"substitute_sound_alike", &w.edits.substitute_sound_alike},
      {"substitute_keyboard", &w.edits.substitute_keyboard},
      {"insert", &w.edits.insert},
      {"remove", &w.edits.remove},
      {"double_letter", &w.edits.double_letter},
      {"silent_letter", &w.edits.silent_letter},
      {"transpose", &w.edits.transpose},
      {"first_letter", &w.edits.first_letter},
      {"sound", &w.sound},
      {"frequency", &w.frequency},
      {"proper_noun", &w.proper_noun}};
  for (double step : {0.2, 0.1, 0.05}) {
    for (int round = 0; round < 2; ++round) {
      for (auto& [name, value] : params) {
        for (const double delta : {step, -step}) {
          const double old = *value;
          *value = std::max(0.0, old + delta);
          const double score = evaluate(w);
          if (score > best + 1e-9) {
            best = score;
            std::printf("  %s = %.2f -> %.2f%%\n", name, *value, best);
          } else {
            *value = old;
          }
        }
      }
    }
  }
  std::printf("fitted:");
  for (const auto& [name, value] : params) std::printf(" %s=%.2f", name, *value);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--eval")
      args.eval_dir = argv[i + 1];
    else if (a == "--data")
      args.data_dir = argv[i + 1];
    else if (a == "--hunspell-limit")
      args.hunspell_limit = std::stoul(argv[i + 1]);
    else if (a == "--fit")
      args.fit = argv[i + 1];
    else if (a == "--only")
      args.only = argv[i + 1];
    else if (a == "--text-threads")
      args.text_threads = std::max<std::size_t>(1, std::stoul(argv[i + 1]));
  }
  if (args.eval_dir.empty()) {
    std::cerr << "usage: tavro-correction-eval --eval DIR [--data DIR] [--hunspell-limit N] [--fit "
                 "da|en] [--only da|en] [--text-threads N]\n";
    return 2;
  }
  EngineFiles files;
  files.data_dir = args.data_dir;
  files.hunspell_objects = args.text_threads;
  const auto load_start = Clock::now();
  auto danish = LanguageEngine::load(Language::danish, files);
  auto english = LanguageEngine::load(Language::english, files);
  if (!danish || !english) {
    std::cerr << (danish ? english.error() : danish.error()) << "\n";
    return 1;
  }
  std::printf("engines loaded in %.1f s\n",
              std::chrono::duration<double>(Clock::now() - load_start).count());
  if (!args.fit.empty()) {
    const bool da = args.fit == "da";
    auto pairs = read_pairs(args.eval_dir + (da ? "/da_pairs_1.tsv" : "/en_pairs.tsv"));
    if (da) {
      auto two = read_pairs(args.eval_dir + "/da_pairs_2.tsv");
      pairs.insert(pairs.end(), two.begin(), two.end());
    }
    fit(da ? **danish : **english, pairs);
    return 0;
  }
  // Without the word cache: the timings are those of a service that has not seen the words.
  const Corrector corrector(std::move(*danish), std::move(*english),
                            CorrectorOptions{false, args.text_threads});
  std::printf("each text's words shared among %zu threads (the service uses one per core)\n",
              args.text_threads);
  for (const Language language : {Language::english, Language::danish}) {
    const auto& engine = corrector.engine(language);
    const auto& foreign =
        corrector.engine(language == Language::english ? Language::danish : Language::english);
    const std::string code(language_code(language));
    if (!args.only.empty() && args.only != code) continue;
    std::printf("%s:\n", code == "da" ? "Danish (da)" : "English (en)");
    if (language == Language::english) {
      print_accuracy("misspellings (Wikipedia)",
                     measure_pairs(engine, foreign, read_pairs(args.eval_dir + "/en_pairs.tsv"),
                                   args.hunspell_limit));
    } else {
      print_accuracy("synthetic, one error",
                     measure_pairs(engine, foreign, read_pairs(args.eval_dir + "/da_pairs_1.tsv"),
                                   args.hunspell_limit));
      print_accuracy("synthetic, two errors",
                     measure_pairs(engine, foreign, read_pairs(args.eval_dir + "/da_pairs_2.tsv"),
                                   args.hunspell_limit));
    }
    const auto sentences = read_lines(args.eval_dir + "/" + code + "_clean.txt");
    measure_false_changes(corrector, language, sentences);
    measure_text_time(corrector, language, sentences);
  }
  return 0;
}
