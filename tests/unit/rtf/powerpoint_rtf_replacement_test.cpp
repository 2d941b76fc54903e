#include "core/rtf/powerpoint_rtf_replacement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

namespace tavro::rtf {
namespace {

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(TAVRO_RTF_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Case {
  const char* what;
  std::string rtf;
  std::string original;
  std::string corrected;
  std::optional<std::string> answer;  // the rewritten RTF, or nothing when it must fail...
  std::string error;                  // ...with this text
};

Case ok(const char* what, std::string rtf, std::string original, std::string corrected,
        std::string answer) {
  return {what, std::move(rtf), std::move(original), std::move(corrected), std::move(answer), {}};
}
Case fails(const char* what, std::string rtf, std::string original, std::string corrected,
           std::string error) {
  return {what,         std::move(rtf),  std::move(original), std::move(corrected),
          std::nullopt, std::move(error)};
}

const std::string kNotFound = "Kunne ikke finde PowerPoint-teksten: ";
const std::string kTwoWords = R"({\rtf1\ansi{\fonttbl{\f0 Calibri;}}\pard Hej\par verden\par})";
const std::string kTwoWordsCorrected =
    R"({\rtf1\ansi{\fonttbl{\f0 Calibri;}}\pard Hej!\par Verden\par})";

TEST(ReplacePowerpointRtfText, AnswersOrFailsAsEachCaseRequires) {
  const std::string list = read_fixture("bullet_list.rtf");
  const Case cases[] = {
      ok("every point of a real list, every other byte kept", list,
         "Hej\nverden\nVi mødes på caféen kl. 9\nHusk  “Kapitel 3”  og 😀\n"
         "Mappen hedder C:\\kurser\\{dansk}\n",
         "Hej!\nVerden\nVi mødes på caféen kl. 9.\nHusk  “Kapittel 3”!  og 😀\n"
         "Mappen hedder C:\\kurser\\{Dansk}\n",
         read_fixture("bullet_list_corrected.rtf")),
      ok("two points of a real list", list, "Hej\nverden", "Hej!\nVerden",
         [&] {
           std::string expected = list;
           expected.replace(expected.find("}Hej\\par"), 8, "}Hej!\\par");
           expected.replace(expected.find("}verden\\par"), 11, "}Verden\\par");
           return expected;
         }()),
      ok("two words", kTwoWords, "Hej\nverden", "Hej!\nVerden", kTwoWordsCorrected),
      ok("line feed after the original only", kTwoWords, "Hej\nverden\n", "Hej!\nVerden",
         kTwoWordsCorrected),
      ok("line feed after the correction only", kTwoWords, "Hej\nverden", "Hej!\nVerden\n",
         kTwoWordsCorrected),
      ok("carriage returns before the line feeds", kTwoWords, "Hej\r\nverden\r\n", "Hej!\r\nVerden",
         kTwoWordsCorrected),
      fails("an empty line is a point", kTwoWords, "Hej\n\nverden", "Hej\nverden",
            "Antallet af PowerPoint-punkter ændrede sig fra 3 til 2."),
      fails("a point too many in the correction", kTwoWords, "Hej", "Hej\nverden\n",
            "Antallet af PowerPoint-punkter ændrede sig fra 1 til 2."),
      ok("empty texts", kTwoWords, "", "", kTwoWords),
      ok("empty everything", "", "", "", ""),
      ok("blank points on both sides stay blank", kTwoWords, "Hej\n \t\nverden",
         "Hej!\n\u00A0\nVerden", kTwoWordsCorrected),
      fails("a blank point that is to get text", kTwoWords, "Hej\n  \nverden", "Hej\nog\nverden",
            kNotFound + "  "),
      fails("an empty point that is to get text", kTwoWords, "\n", "Hej\n", kNotFound),
      ok("equal points: the second search finds the first replacement", R"({\rtf1 ja\par ja\par})",
         "ja\nja", "jaja\nnej", R"({\rtf1 nejja\par ja\par})"),
      ok("a point that is also a font name is replaced in the font table",
         R"({\rtf1{\fonttbl{\f0 Arial;}}\pard Arial\par})", "Arial", "Arial Black",
         R"({\rtf1{\fonttbl{\f0 Arial Black;}}\pard Arial\par})"),
      ok("backslash and braces", R"({\rtf1 Se C:\\data\\\{navn\}\par})", R"(Se C:\data\{navn})",
         R"(Se C:\data\{fil})", R"({\rtf1 Se C:\\data\\\{fil\}\par})"),
      fails("a raw brace in the RTF is not the escaped one", R"({\rtf1 {navn}\par})", "{navn}",
            "{fil}", kNotFound + "{navn}"),
      ok("a letter above ASCII", R"({\rtf1 caf\u233?en\par})", "caféen", "Caféen",
         R"({\rtf1 Caf\u233?en\par})"),
      fails("the letter written as a hexadecimal escape", R"({\rtf1 caf\'e9en\par})", "caféen",
            "Caféen", kNotFound + "caféen"),
      ok("a bullet character", R"({\rtf1 \u8226? punkt\par})", "\u2022 punkt", "\u2022 Punkt",
         R"({\rtf1 \u8226? Punkt\par})"),
      ok("a ligature above U+8000", R"({\rtf1 \u-1279?l\par})", "\uFB01l", "fil",
         R"({\rtf1 fil\par})"),
      ok("a character outside the basic plane", R"({\rtf1 glad\par})", "glad", "glad 😀",
         R"({\rtf1 glad \u-10179?\u-8704?\par})"),
      fails("text split by a formatting group", R"({\rtf1 Tag {\b bogen} med\par})",
            "Tag bogen med", "Tag bogen med!", kNotFound + "Tag bogen med"),
      ok("spaces around the point are not searched and stay in the RTF",
         R"({\rtf1\pard   Hej  \par})", "  Hej \t", " Hej! ", R"({\rtf1\pard   Hej!  \par})"),
      ok("every kind of Unicode white space is trimmed", kTwoWords,
         "\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000\u0085\v\fHej\r\nverden",
         "Hej!\u3000\nVerden", kTwoWordsCorrected),
      fails("a zero-width space is no white space", kTwoWords, "\u200BHej", "Hej",
            kNotFound + "\u200BHej"),
      fails("the message quotes the point with its spaces", kTwoWords, "Hej\n  Hallo \t",
            "Hej\nHallo", kNotFound + "  Hallo \t"),
      fails("work on earlier points is dropped", kTwoWords, "Hej\nverdenen", "Hej!\nVerden",
            kNotFound + "verdenen"),
      fails("a carriage return inside a point stays in it", kTwoWords, "Hej\rverden", "x",
            kNotFound + "Hej\rverden"),
      fails("a cut UTF-8 sequence is quoted as a replacement character", kTwoWords, "Hej\xC3",
            "Hej", kNotFound + "Hej\uFFFD"),
      ok("a stray byte in the correction is written as a replacement character", kTwoWords, "Hej",
         "Hej\xFF", R"({\rtf1\ansi{\fonttbl{\f0 Calibri;}}\pard Hej\u-3?\par verden\par})"),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto answer = replace_powerpoint_rtf_text(c.rtf, c.original, c.corrected);
    if (c.answer) {
      ASSERT_TRUE(answer.has_value()) << answer.error();
      EXPECT_EQ(*answer, *c.answer);
    } else {
      ASSERT_FALSE(answer.has_value()) << *answer;
      EXPECT_EQ(answer.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace tavro::rtf
