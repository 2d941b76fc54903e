#include "tokeniser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::service {
namespace {

struct Case {
  std::string text;
  std::vector<std::string> words;  // the spans that may be corrected, in order
};

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  for (const Token& t : tokenise(text)) {
    if (t.kind == Token::Kind::word) words.push_back(text.substr(t.begin, t.size));
  }
  return words;
}

std::string joined(const std::string& text) {
  std::string out;
  std::size_t expected_begin = 0;
  for (const Token& t : tokenise(text)) {
    EXPECT_EQ(t.begin, expected_begin) << "gap or overlap in: " << text;
    out += text.substr(t.begin, t.size);
    expected_begin = t.begin + t.size;
  }
  return out;
}

TEST(Tokeniser, OnlyPlainWordsMayBeCorrected) {
  const std::vector<Case> cases{
      {"Hello, world!", {"Hello", "world"}},
      {"  two\tspaces\r\nand lines\n\n", {"two", "spaces", "and", "lines"}},
      {"don't it's", {"don't", "it's"}},
      {"dont’ ’quoted’", {"dont", "quoted"}},
      {"see https://exmaple.com/pathh?q=teh now", {"see", "now"}},
      {"www.exmaple.com and example.org.", {"and"}},
      {"mail jon@exmaple.com today", {"mail", "today"}},
      {"3 lettres, 2nd mp3 3D 10km", {"lettres"}},
      {"f.eks. e.g. i.e.", {}},
      {"C:\\Users\\teh and /usr/bin/teh", {"and"}},
      {"snake_case #hashtag a+b x=y <b>", {}},
      // References to manual pages and functions; a parenthesis in prose is no reference.
      {"gitk(1) and \"yyerror()\". exipick(8).", {"and"}},
      {"(or teh) teh (2)", {"or", "teh", "teh"}},
      {"e-mail well-knwon", {"e", "mail", "well", "knwon"}},
      {"Rødgrød med fløde på", {"Rødgrød", "med", "fløde", "på"}},
      {"Ωmega naïve", {"Ωmega", "naïve"}},
      // Combining marks, soft hyphens and replacement characters keep their word whole.
      {"cafe\u0301 ok", {"cafe\u0301", "ok"}},
      {"under\u00ADst\u00F8ttelse", {"under\u00ADst\u00F8ttelse"}},
      {"underst\uFFFDttelse", {"underst\uFFFDttelse"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(words_of(c.text), c.words) << c.text;
    EXPECT_EQ(joined(c.text), c.text);
  }
}

TEST(Tokeniser, MarksSentenceStarts) {
  const std::string text =
      "Teh cat. Teh dog said Teh! and\nTeh see gitk(1). Teh e.g. Teh /etc/hosts? Teh";
  std::vector<bool> starts;
  for (const Token& t : tokenise(text)) {
    if (t.kind == Token::Kind::word) starts.push_back(t.sentence_start);
  }
  // A reference or a path may end a sentence; an abbreviation does not.
  EXPECT_EQ(starts, (std::vector<bool>{true, false, true, false, false, false, true, true, false,
                                       true, false, true}));
}

TEST(Tokeniser, CoversMalformedUtf8ByteForByte) {
  const std::string texts[] = {std::string("ab\xC3", 3), std::string("\xFF\xFEword\x80 x"),
                               std::string("\xE2\x80", 2), std::string("a\0b", 3)};
  for (const auto& text : texts) EXPECT_EQ(joined(text), text);
}

}  // namespace
}  // namespace tavro::service
