#pragma once

#include <span>
#include <string>

#include "core/ports/desktop_notifier.h"

namespace tavro::tray {

// One place where a correction changed the text: the words before and after.
struct WordChange {
  std::string from;
  std::string to;
};

// What the tray's status line and a desktop notification say after a correction changed words.
struct ChangedWordsNotice {
  std::string status_line;
  platform::Notification notification;
};

// The most changes that a notice lists; the count covers them all.
inline constexpr std::size_t kListedChanges = 5;

// The notice for <changes> (at least one): how many, the first five as "skrieve → skrive", and
// that Ctrl+Z in the program undoes the correction.
ChangedWordsNotice changed_words_notice(std::span<const WordChange> changes);

}  // namespace tavro::tray
