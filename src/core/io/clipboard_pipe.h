#pragma once

// The clipboard's text as it passes through a pipe, which is how the desktop portal's clipboard
// and Wayland's data-control protocols both hand it over: the owner writes the text and closes
// its end. Each side works from a main-loop watch on a non-blocking pipe and never blocks it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace tavro::io {

// The most clipboard text taken: an owner that sends more is not sending a selection to correct.
inline constexpr std::size_t kMaxClipboardText = std::size_t{16} * 1024 * 1024;

// Appends what the non-blocking <fd> holds now to <text>. Answers nullopt while the owner may
// send more; once it closes its end, the whole text; an error text when a read fails or the text
// grows past kMaxClipboardText.
std::optional<tl::expected<std::string, std::string>> read_clipboard_pipe(int fd,
                                                                          std::string& text);

// Writes what the non-blocking <fd> takes now of <text> from byte <written> on, and advances
// <written>. Answers nullopt while the pipe is full; once all of it is written, success; an error
// text when the reader has gone away.
std::optional<tl::expected<void, std::string>> write_clipboard_pipe(int fd, std::string_view text,
                                                                    std::size_t& written);

}  // namespace tavro::io
