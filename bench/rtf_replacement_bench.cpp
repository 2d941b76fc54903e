// Rewriting a 60-point, 3000-character bullet list that sits at the end of a 200 KB RTF, so
// that every point's search runs through the whole document.
#include <benchmark/benchmark.h>

#include <string>

#include "core/rtf/powerpoint_rtf_replacement.h"
#include "core/rtf/rtf_escape.h"

namespace {

constexpr int kPoints = 60;
constexpr std::size_t kPointLength = 50;  // characters, so 3000 in all
constexpr std::size_t kRtfSize = std::size_t{200} * 1024;

std::string point_text(int n, bool corrected) {
  std::string text = (corrected ? "Punkt " : "punkt ") + std::to_string(n) + ": ";
  // Danish letters, two bytes each in UTF-8, to make the list's escaping realistic.
  const std::string filler = "vi læser bøger på årets skolebibliotek ";
  std::size_t characters = text.size();
  for (std::size_t i = 0; characters < kPointLength; ++i) {
    const char c = filler[i % filler.size()];
    text += c;
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  return text;
}

struct Document {
  std::string rtf;
  std::string original;
  std::string corrected;
};

Document make_document() {
  Document doc;
  std::string list;
  for (int n = 1; n <= kPoints; ++n) {
    const std::string original = point_text(n, false);
    doc.original += original + "\n";
    doc.corrected += point_text(n, true) + "\n";
    list += "{\\listtext\\f2\\u8226?\\tab}" + tavro::rtf::escape_rtf_text(original) + "\\par\n";
  }
  doc.rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Calibri;}{\\f2\\fswiss "
      "Arial;}}\n{\\colortbl ;\\red0\\green0\\blue0;}\n";
  const std::string paragraph =
      "\\pard\\sb120\\f0\\fs24 Tidligere tekst p\\u229? siden, som ikke er en del af "
      "listen.\\par\n";
  while (doc.rtf.size() + paragraph.size() + list.size() + 2 < kRtfSize) doc.rtf += paragraph;
  doc.rtf += "\\pard\\ls1\\fi-342\\li342\n" + list + "}";
  return doc;
}

void BM_ReplaceBulletList(benchmark::State& state) {
  const Document doc = make_document();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    auto answer = tavro::rtf::replace_powerpoint_rtf_text(doc.rtf, doc.original, doc.corrected);
    if (!answer) state.SkipWithError(answer.error().c_str());
    benchmark::DoNotOptimize(answer);
  }
  state.counters["rtf_bytes"] = static_cast<double>(doc.rtf.size());
  state.counters["points"] = kPoints;
}
BENCHMARK(BM_ReplaceBulletList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
