/*
 * Checks changed_words_notice, which turns a list of word changes into a one-line tray status and
 * a notification title and body. Each change shows as "old → new": the status line joins them with
 * commas, and the body puts each on its own line and ends with a reminder that Ctrl+Z undoes the
 * correction. Both count every change but list at most five, followed by "…" when there are more.
 */
#include "core/tray/changed_words.h"

#include <vector>

#include <gtest/gtest.h>

namespace tavro::tray {
namespace {

TEST(ChangedWordsTest, TheNoticeCountsTheChangesListsAtMostFiveAndRemindsOfCtrlZ) {
  struct Case {
    const char* name;
    std::vector<WordChange> changes;
    const char* status_line;
    const char* title;
    const char* body;
  };
  // For seven changes, the count says 7, a1 to a5 are listed, and the last two give way to one
  // "…". A change that splits a word into two still counts as one word.
  const Case cases[] = {
      {"one",
       {{"skrieve", "skrive"}},
       "✓ 1 ord rettet: skrieve → skrive – Ctrl+Z fortryder",
       "Tavro: 1 ord rettet",
       "skrieve → skrive\nTryk Ctrl+Z i programmet for at fortryde rettelsen."},
      {"two",
       {{"skrieve", "skrive"}, {"teskt", "tekst"}},
       "✓ 2 ord rettet: skrieve → skrive, teskt → tekst – Ctrl+Z fortryder",
       "Tavro: 2 ord rettet",
       "skrieve → skrive\nteskt → tekst\nTryk Ctrl+Z i programmet for at fortryde rettelsen."},
      {"seven, five listed",
       {{"a1", "b1"},
        {"a2", "b2"},
        {"a3", "b3"},
        {"a4", "b4"},
        {"a5", "b5"},
        {"a6", "b6"},
        {"a7", "b7"}},
       "✓ 7 ord rettet: a1 → b1, a2 → b2, a3 → b3, a4 → b4, a5 → b5, … – Ctrl+Z fortryder",
       "Tavro: 7 ord rettet",
       "a1 → b1\na2 → b2\na3 → b3\na4 → b4\na5 → b5\n…\n"
       "Tryk Ctrl+Z i programmet for at fortryde rettelsen."},
      {"a split word",
       {{"iforvejen", "i forvejen"}},
       "✓ 1 ord rettet: iforvejen → i forvejen – Ctrl+Z fortryder",
       "Tavro: 1 ord rettet",
       "iforvejen → i forvejen\nTryk Ctrl+Z i programmet for at fortryde rettelsen."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto notice = changed_words_notice(c.changes);
    EXPECT_EQ(notice.status_line, c.status_line);
    EXPECT_EQ(notice.notification.title, c.title);
    EXPECT_EQ(notice.notification.body, c.body);
  }
}

}  // namespace
}  // namespace tavro::tray
