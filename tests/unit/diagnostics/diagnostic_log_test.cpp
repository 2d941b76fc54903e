#include "core/diagnostics/diagnostic_log.h"

#include <gtest/gtest.h>

#include "test_files.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/fake/fake_folders.h"

namespace tavro::diagnostics {
namespace {

namespace fs = std::filesystem;

fs::path fresh_dir(const std::string& name) {
  return test_support::fresh_dir("diagnostic_log", name);
}
using test_support::read_all;

std::string local_time_text(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
}

// A zone far from UTC shows whether the stamp is local time.
class FarZone {
 public:
  FarZone() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "<+14>-14", 1);
    ::tzset();
  }
  ~FarZone() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST(DiagnosticLogTest, FirstLineCreatesTheFoldersAndHoldsALocalTimestamp) {
  const auto root = fresh_dir("first") / "missing" / "parents";
  fake::FakeFolders folders(root);
  FarZone zone;

  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(append_diagnostic_line(folders, "Copy started"));
  const std::time_t after = std::time(nullptr);

  const auto path = root / "state" / "logs" / "tavro.log";
  EXPECT_EQ(*diagnostic_log_path(folders), path);
  const std::string content = read_all(path);
  bool stamped_now = false;
  for (std::time_t t = before; t <= after; ++t) {
    stamped_now |= content == local_time_text(t) + " | Copy started\n";
  }
  EXPECT_TRUE(stamped_now) << content;
}

TEST(DiagnosticLogTest, MessagesAreWrittenUnchanged) {
  struct Case {
    const char* name;
    std::string message;
    std::string expected_after_stamp;
  };
  const Case cases[] = {
      {"empty", "", " | \n"},
      {"embedded line feed", "first\nsecond", " | first\nsecond\n"},
      {"utf-8 and carriage return", "æøå\r ✓", " | æøå\r ✓\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeFolders folders(fresh_dir("messages"));
    ASSERT_TRUE(append_diagnostic_line(folders, c.message));
    const std::string content = read_all(*diagnostic_log_path(folders));
    ASSERT_EQ(content.size(), 19 + c.expected_after_stamp.size()) << content;
    EXPECT_TRUE(
        std::regex_match(content.substr(0, 19), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    EXPECT_EQ(content.substr(19), c.expected_after_stamp);
  }
}

TEST(DiagnosticLogTest, ExistingLinesStayInFront) {
  fake::FakeFolders folders(fresh_dir("existing"));
  const auto path = *diagnostic_log_path(folders);
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << "2020-01-01 00:00:00 | from an earlier run\n";

  ASSERT_TRUE(append_diagnostic_line(folders, "one"));
  ASSERT_TRUE(append_diagnostic_line(folders, "two"));

  const std::string content = read_all(path);
  EXPECT_TRUE(content.starts_with("2020-01-01 00:00:00 | from an earlier run\n")) << content;
  const auto one = content.find(" | one\n");
  const auto two = content.find(" | two\n");
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(two, std::string::npos);
  EXPECT_LT(one, two);
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 3);
}

TEST(DiagnosticLogTest, ConcurrentWritersKeepEveryLineWhole) {
  fake::FakeFolders folders(fresh_dir("concurrent"));
  constexpr int kWriters = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> writers;
  writers.reserve(kWriters);
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&folders, w] {
      const std::string message =
          "writer " + std::to_string(w) + " " + std::string(300, static_cast<char>('a' + w));
      for (int i = 0; i < kLines; ++i) ASSERT_TRUE(append_diagnostic_line(folders, message));
    });
  }
  for (auto& writer : writers) writer.join();

  std::ifstream in(*diagnostic_log_path(folders));
  const std::regex whole(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \| writer (\d) ([a-h])\2{299})");
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    ASSERT_TRUE(std::regex_match(line, whole)) << "line " << lines << ": " << line.substr(0, 60);
  }
  EXPECT_EQ(lines, kWriters * kLines);
}

TEST(DiagnosticLogTest, FailuresAnswerTheSystemsErrorText) {
  struct Case {
    const char* name;
    std::function<void(fake::FakeFolders&, const fs::path& log_dir)> spoil;
    std::string error;
  };
  const Case cases[] = {
      {"no log folder", [](fake::FakeFolders& f, const fs::path&) { f.log_error = "no state dir"; },
       "no state dir"},
      {"log is a folder",
       [](fake::FakeFolders&, const fs::path& d) {
         fs::create_directories(d / "logs" / "tavro.log");
       },
       "Is a directory"},
      {"logs is a file",
       [](fake::FakeFolders&, const fs::path& d) {
         fs::create_directories(d);
         std::ofstream(d / "logs") << "x";
       },
       "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeFolders folders(fresh_dir("failures"));
    const auto log_dir = *folders.app_log_dir();
    c.spoil(folders, log_dir);
    const auto result = append_diagnostic_line(folders, "x");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

}  // namespace
}  // namespace tavro::diagnostics
