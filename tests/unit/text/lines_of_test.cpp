/*
 * Checks lines_of, which splits text into lines at each LF or CRLF and drops the line end. An
 * empty text has no lines, a final line end adds no empty line, and a lone CR stays inside its
 * line.
 */
#include "core/text/lines_of.h"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tavro::text::lines_of;

struct Case {
  const char* name;
  std::string_view text;
  std::vector<std::string_view> lines;
};

TEST(LinesOf, SplitsAtEveryLineEndAndDropsIt) {
  const Case cases[] = {
      {"empty text: no lines", "", {}},
      {"one line without a line end", "abc", {"abc"}},
      {"a final line end adds no empty line", "abc\n", {"abc"}},
      {"LF and CRLF mixed", "a\r\nb\nc\r\n", {"a", "b", "c"}},
      {"empty lines between stay", "a\n\n\r\nb", {"a", "", "", "b"}},
      {"a lone CR inside a line stays", "a\rb\n", {"a\rb"}},
      {"only a line end: one empty line", "\r\n", {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines_of(c.text), c.lines) << c.name;
  }
}

TEST(LinesOf, LinesAreViewsIntoTheText) {
  constexpr std::string_view text = "first\r\nsecond";
  const auto lines = lines_of(text);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].data(), text.data());
  // The second line starts 7 bytes in, after "first" (5) and its CRLF (2). Comparing data()
  // pointers shows the lines are views into the text, not copies.
  EXPECT_EQ(lines[1].data(), text.data() + 7);
}

}  // namespace
