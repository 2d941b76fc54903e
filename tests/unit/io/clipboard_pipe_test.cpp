#include "core/io/clipboard_pipe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "core/io/file_io.h"

namespace tavro::io {
namespace {

// Both ends of a non-blocking pipe, closed at the end of the test.
struct Pipe {
  Pipe() {
    EXPECT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    // A reader that closes its end must fail the write, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() { close_end(0); }
  void close_write() { close_end(1); }
  void close_end(int end) {
    if (ends[end] >= 0) ::close(ends[end]);
    ends[end] = -1;
  }
  int read_end() const { return ends[0]; }
  int write_end() const { return ends[1]; }
  int ends[2] = {-1, -1};
};

// Text in 251 different bytes, so that a lost or repeated piece shows.
std::string patterned(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 % 251);
  return text;
}

TEST(ReadClipboardPipeTest, WaitsWhileTheOwnerWritesAndAnswersTheWholeTextAtTheEnd) {
  Pipe pipe;
  std::string text;
  EXPECT_FALSE(read_clipboard_pipe(pipe.read_end(), text).has_value()) << "nothing written yet";

  ASSERT_TRUE(write_all(pipe.write_end(), "Hej "));
  EXPECT_FALSE(read_clipboard_pipe(pipe.read_end(), text).has_value());
  EXPECT_EQ(text, "Hej ");

  ASSERT_TRUE(write_all(pipe.write_end(), "verden"));
  pipe.close_write();
  const auto answer = read_clipboard_pipe(pipe.read_end(), text);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "Hej verden");
}

TEST(ReadClipboardPipeTest, AnEmptyClipboardIsAnEmptyText) {
  Pipe pipe;
  pipe.close_write();
  std::string text;
  const auto answer = read_clipboard_pipe(pipe.read_end(), text);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, "");
}

// One byte past the limit: the owner finishes its writes, and the reader still refuses the text.
TEST(ReadClipboardPipeTest, TextPastTheLimitIsRefused) {
  Pipe pipe;
  const std::string sent = patterned(kMaxClipboardText + 1);
  std::thread owner([&] {
    ::fcntl(pipe.write_end(), F_SETFL, 0);    // the owner blocks while the pipe is full
    (void)write_all(pipe.write_end(), sent);  // the reader's answer is what this test checks
    pipe.close_write();
  });
  std::string text;
  std::optional<tl::expected<std::string, std::string>> answer;
  while (!(answer = read_clipboard_pipe(pipe.read_end(), text))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  owner.join();
  ASSERT_FALSE(answer->has_value());
  EXPECT_EQ(answer->error(), "the clipboard text is too large");
}

TEST(ReadClipboardPipeTest, AFailedReadIsAnErrorNotAText) {
  Pipe pipe;
  std::string text;
  // The write end cannot be read: the system refuses with EBADF.
  const auto answer = read_clipboard_pipe(pipe.write_end(), text);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, tl::unexpected(std::string("could not read the clipboard text")));
}

// Larger than a pipe holds: the writer stops when the pipe is full, goes on where it stopped once
// the reader has taken some, and the reader gets every byte in order.
TEST(WriteClipboardPipeTest, ResumesWhereAFullPipeStoppedIt) {
  Pipe pipe;
  const std::string sent = patterned(std::size_t{1} << 20);
  std::size_t written = 0;
  std::string received;
  int pauses = 0;
  std::optional<tl::expected<void, std::string>> answer;
  while (!(answer = write_clipboard_pipe(pipe.write_end(), sent, written))) {
    ++pauses;
    ASSERT_GT(written, received.size());
    ASSERT_FALSE(read_clipboard_pipe(pipe.read_end(), received).has_value());
  }
  ASSERT_TRUE(answer->has_value()) << answer->error();
  EXPECT_EQ(written, sent.size());
  EXPECT_GT(pauses, 0) << "the pipe never filled up";
  pipe.close_write();
  const auto rest = read_clipboard_pipe(pipe.read_end(), received);
  ASSERT_TRUE(rest.has_value() && rest->has_value());
  EXPECT_EQ(**rest, sent);
}

TEST(WriteClipboardPipeTest, AReaderThatLeftEndsTheTransferWithAnError) {
  Pipe pipe;
  pipe.close_read();
  std::size_t written = 0;
  const auto answer = write_clipboard_pipe(pipe.write_end(), "tekst", written);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer,
            tl::unexpected(std::string("the program that asked for the clipboard text went away")));
  EXPECT_EQ(written, 0u);
}

}  // namespace
}  // namespace tavro::io
