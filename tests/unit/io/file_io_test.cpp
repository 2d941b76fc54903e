#include "core/io/file_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace tavro::io {
namespace {

// A pipe holds far less than this, so the write only completes while the reader drains it.
TEST(WriteAllTest, EveryByteArrivesThroughAPipeThatFillsUp) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string sent(1 << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 % 251);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(got));
  });
  const auto written = write_all(ends[1], sent);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(received, sent);
}

TEST(WriteAllTest, FailuresAnswerTheSystemsErrorCode) {
  struct Case {
    const char* name;
    int pipe_flags;
    int end;  // which end of the pipe is written to
    std::errc error;
  };
  const Case cases[] = {
      {"descriptor open for reading only", 0, 0, std::errc::bad_file_descriptor},
      {"full pipe that must not block", O_NONBLOCK, 1, std::errc::resource_unavailable_try_again},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, c.pipe_flags), 0);
    const int fd = ends[c.end];
    const auto written = write_all(fd, std::string(1 << 20, 'x'));
    ::close(ends[0]);
    ::close(ends[1]);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), std::make_error_code(c.error));
  }
}

}  // namespace
}  // namespace tavro::io
