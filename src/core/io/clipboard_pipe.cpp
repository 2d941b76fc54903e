/*
 * Reads and writes non-blocking clipboard pipes in pieces, so a main-loop watch can call each
 * function again whenever the pipe is ready. The caller keeps the text read so far, or the count
 * of bytes written, and each call resumes from it.
 */
#include "core/io/clipboard_pipe.h"

#include <unistd.h>

#include <array>
#include <cerrno>

namespace tavro::io {

std::optional<tl::expected<std::string, std::string>> read_clipboard_pipe(int fd,
                                                                          std::string& text) {
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      text.append(buffer.data(), static_cast<std::size_t>(n));
      // Checked after each append, so the text can pass the limit by up to one buffer before the
      // error is answered.
      if (text.size() > kMaxClipboardText) {
        return tl::unexpected(std::string("the clipboard text is too large"));
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The pipe is empty for now, so the call answers nullopt and the caller's text is kept for the
    // next call.
    if (n < 0 && errno == EAGAIN) return std::nullopt;
    if (n < 0) return tl::unexpected(std::string("could not read the clipboard text"));
    // A zero read is end of file: the owner has closed its end, so the gathered text is moved out
    // to the caller.
    return std::move(text);
  }
}

std::optional<tl::expected<void, std::string>> write_clipboard_pipe(int fd, std::string_view text,
                                                                    std::size_t& written) {
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return std::nullopt;
    // This covers a zero-byte write as well as every other failed write.
    return tl::unexpected(std::string("the program that asked for the clipboard text went away"));
  }
  return tl::expected<void, std::string>();
}

}  // namespace tavro::io
