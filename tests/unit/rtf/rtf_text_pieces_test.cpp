#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rtf/bullet_points.h"
#include "core/rtf/rtf_escape.h"
#include "core/text/utf8.h"

namespace tavro::rtf {
namespace {

TEST(SplitPoints, CutsAtLineFeedsAsAListIsCopied) {
  struct Case {
    std::string text;
    std::vector<std::string_view> points;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"Hej", {"Hej"}},
      {"Hej\nverden", {"Hej", "verden"}},
      {"Hej\nverden\n", {"Hej", "verden"}},
      {"Hej\n\nverden", {"Hej", "", "verden"}},
      {"Hej\r\nverden\r\n", {"Hej", "verden"}},
      // Only the one carriage return right before a line feed goes.
      {"Hej\r\r\nverden\r", {"Hej\r", "verden\r"}},
      {"a\rb\nc", {"a\rb", "c"}},
      {"  Hej \n\tverden", {"  Hej ", "\tverden"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(split_points(c.text), c.points);
  }
}

TEST(EscapeRtfText, WritesTextAsRtfWritesItLiterally) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {"", ""},
      {"Hej verden", "Hej verden"},
      {R"(C:\mappe)", R"(C:\\mappe)"},
      {"{navn}", R"(\{navn\})"},
      {"a\tb\rc\x01", "a\tb\rc\x01"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
      {"\u007F", "\x7F"},
      {"\u0080", R"(\u128?)"},
      {"é", R"(\u233?)"},
      {"æøå", R"(\u230?\u248?\u229?)"},
      {"\u2022", R"(\u8226?)"},
      {"\u7FFF", R"(\u32767?)"},
      {"\u8000", R"(\u-32768?)"},
      {"\uFB01", R"(\u-1279?)"},
      {"\uFFFF", R"(\u-1?)"},
      {"😀", R"(\u-10179?\u-8704?)"},
      {"\U00010000", R"(\u-10240?\u-9216?)"},
      {"\U0010FFFF", R"(\u-9217?\u-8193?)"},
      // Bytes that are no UTF-8 become U+FFFD, never a raw byte above ASCII.
      {"a\xFF", R"(a\u-3?)"},
      {"\xED\xA0\x80", R"(\u-3?\u-3?\u-3?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(escape_rtf_text(c.text), c.escaped);
  }
}

TEST(DecodeUtf8, ReplacesEachIllFormedPartWithOneReplacementCharacter) {
  struct Case {
    std::string bytes;
    std::u32string code_points;
  };
  const Case cases[] = {
      {"", U""},
      {"aé€😀", U"aé€😀"},
      {"\xC3", U"\uFFFD"},                                // cut at the end
      {"\xC3x", U"\uFFFDx"},                              // continuation missing
      {"\x80\xBF", U"\uFFFD\uFFFD"},                      // stray continuations
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong '/'
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},            // overlong, three bytes
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98", U"\uFFFD"},                        // four bytes cut after three
      {"\xF0\x9F\x98x", U"\uFFFDx"},
      {"\xF5\xFE\xFF", U"\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(text::decode_utf8(c.bytes), c.code_points);
    EXPECT_EQ(text::decode_utf8(text::encode_utf8(text::decode_utf8(c.bytes))),
              text::decode_utf8(c.bytes));
  }
}

}  // namespace
}  // namespace tavro::rtf
