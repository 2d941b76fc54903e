/*
 * Builds the tray's notice after a correction. The status line and the notification body both list
 * at most kListedChanges changes as "from → to", one separated by commas and the other by line
 * breaks. The count covers every change.
 */
#include "core/tray/changed_words.h"

#include <algorithm>

namespace tavro::tray {
namespace {

std::string listed(std::span<const WordChange> changes, std::string_view separator) {
  std::string list;
  const std::size_t shown = std::min(changes.size(), kListedChanges);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) list += separator;
    list += changes[i].from + " → " + changes[i].to;
  }
  // With 7 changes, 5 are listed, and one more separator followed by an ellipsis marks the other
  // 2.
  if (changes.size() > shown) list += std::string(separator) + "…";
  return list;
}

}  // namespace

ChangedWordsNotice changed_words_notice(std::span<const WordChange> changes) {
  // "ord" is the same word in the singular and the plural.
  const std::string count = std::to_string(changes.size()) + " ord rettet";
  return {
      .status_line = "✓ " + count + ": " + listed(changes, ", ") + " – Ctrl+Z fortryder",
      .notification = {.title = "Tavro: " + count,
                       .body = listed(changes, "\n") +
                               "\nTryk Ctrl+Z i programmet for at fortryde rettelsen."},
  };
}

}  // namespace tavro::tray
