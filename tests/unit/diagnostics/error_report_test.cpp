#include "core/diagnostics/error_report.h"

#include <gtest/gtest.h>

#include "test_files.h"

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <utility>

#include "core/commands/command_table.h"
#include "core/commands/host_command_bodies.h"
#include "core/diagnostics/diagnostic_log.h"
#include "core/window/onboarding.h"
#include "platform/fake/fake_app.h"
#include "platform/fake/fake_key_injector.h"
#include "tavro/build_settings.h"

namespace tavro::diagnostics {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = std::string(
                                "TAVRO FEJLRAPPORT\n"
                                "==============================\n"
                                "Tavro-version: ") +
                            build::kVersion +
                            "\n"
                            "Operativsystem: linux\n"
                            "Arkitektur: " +
                            build::kTargetArch +
                            "\n"
                            "==============================\n"
                            "\n"
                            "DIAGNOSTIC LOG\n"
                            "==============================\n";

fs::path fresh_dir(const std::string& name) {
  return test_support::fresh_dir("error_report", name);
}
using test_support::read_all;

void write_log(const fake::FakeFolders& folders, const std::string& content) {
  const auto path = *diagnostic_log_path(folders);
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

class ErrorReportTest : public ::testing::Test {
 protected:
  tl::expected<std::string, std::string> export_report() {
    return export_diagnostic_report(folders, config::app_config().identity);
  }
  fs::path root = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  fake::FakeFolders folders{root};
  fs::path report_path = root / "Downloads" / "Tavro-fejlrapport.txt";

  void SetUp() override { fs::create_directories(root / "Downloads"); }
};

TEST_F(ErrorReportTest, LogSectionFollowsTheStateOfTheLog) {
  struct Case {
    const char* name;
    std::function<void(const fake::FakeFolders&)> prepare;
    std::string section;
  };
  const Case cases[] = {
      {"no log", [](const fake::FakeFolders&) {}, "Ingen Tavro-log blev fundet."},
      {"empty log", [](const fake::FakeFolders& f) { write_log(f, ""); }, ""},
      {"lines", [](const fake::FakeFolders& f) { write_log(f, "a | æøå\nb | x\n"); },
       "a | æøå\nb | x\n"},
      {"no final line feed", [](const fake::FakeFolders& f) { write_log(f, "a\nb"); }, "a\nb"},
      {"stray byte", [](const fake::FakeFolders& f) { write_log(f, "ok\n\xff ok\n"); },
       "Kunne ikke læse Tavro-loggen."},
      {"overlong slash", [](const fake::FakeFolders& f) { write_log(f, "\xc0\xaf\n"); },
       "Kunne ikke læse Tavro-loggen."},
      {"surrogate", [](const fake::FakeFolders& f) { write_log(f, "\xed\xa0\x80\n"); },
       "Kunne ikke læse Tavro-loggen."},
      {"cut sequence at end", [](const fake::FakeFolders& f) { write_log(f, "line\n\xc3"); },
       "Kunne ikke læse Tavro-loggen."},
      {"log is a folder",
       [](const fake::FakeFolders& f) { fs::create_directories(*diagnostic_log_path(f)); },
       "Kunne ikke læse Tavro-loggen."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root / "state");
    c.prepare(folders);
    const auto answer = export_report();
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, report_path.string());
    EXPECT_EQ(read_all(report_path), kHeader + c.section);
  }
}

TEST_F(ErrorReportTest, ASecondExportReplacesTheFirst) {
  std::ofstream(report_path) << std::string(10000, 'z');  // longer than any report here
  write_log(folders, "first\n");
  ASSERT_TRUE(export_report());
  ASSERT_TRUE(append_diagnostic_line(folders, "second"));
  ASSERT_TRUE(export_report());

  const std::string report = read_all(report_path);
  EXPECT_TRUE(report.starts_with(kHeader + "first\n")) << report;
  EXPECT_TRUE(report.ends_with(" | second\n")) << report;
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "Downloads"), fs::directory_iterator()), 1);
}

TEST_F(ErrorReportTest, ALargeLogIsCopiedWholeAndLeftAsItWas) {
  std::string log;
  for (int i = 0; log.size() < std::size_t{6} * 1024 * 1024; ++i) {
    log += "2025-03-07 09:04:05 | Native correct_text start: length=" + std::to_string(i) + "\n";
  }
  write_log(folders, log);
  const auto log_path = *diagnostic_log_path(folders);
  const auto written_at = fs::last_write_time(log_path);

  ASSERT_TRUE(export_report());
  const std::string report = read_all(report_path);
  ASSERT_EQ(report.size(), kHeader.size() + log.size());
  EXPECT_TRUE(report == kHeader + log);
  EXPECT_TRUE(read_all(log_path) == log);
  EXPECT_EQ(fs::last_write_time(log_path), written_at);
}

TEST_F(ErrorReportTest, FailuresAnswerAnErrorAndCreateNoFolders) {
  write_log(folders, "line\n");
  fs::remove_all(root / "Downloads");
  const auto no_downloads = export_report();
  ASSERT_FALSE(no_downloads.has_value());
  EXPECT_EQ(no_downloads.error(), "No such file or directory");
  EXPECT_FALSE(fs::exists(root / "Downloads"));

  fs::create_directories(root / "Downloads");
  folders.downloads_error = "no downloads folder";
  EXPECT_EQ(export_report(), tl::unexpected(std::string("no downloads folder")));
  folders.downloads_error.reset();
  folders.log_error = "no state folder";
  EXPECT_EQ(export_report(), tl::unexpected(std::string("no state folder")));
  EXPECT_FALSE(fs::exists(report_path));
}

TEST(ErrorReportPathTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const fs::path root = fresh_dir("path") / "mappe\xff";
  fake::FakeFolders folders(root);
  fs::create_directories(root / "Downloads");
  const auto answer = export_diagnostic_report(folders, config::app_config().identity);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_TRUE(answer->ends_with("mappe\xEF\xBF\xBD/Downloads/Tavro-fejlrapport.txt")) << *answer;
  EXPECT_TRUE(fs::exists(root / "Downloads" / "Tavro-fejlrapport.txt"));
}

// The page's view: the log command answers null, the export answers the report's path.
TEST(DiagnosticCommandsTest, AnswerThroughTheCommandTable) {
  const fs::path root = fresh_dir("commands");
  fake::FakeApp app(root);
  fake::FakeKeyInjector injector;
  commands::HostCommandBodies bodies({injector, [](std::chrono::milliseconds) {}, "", nullptr,
                                      nullptr, config::app_config().identity});
  StateRegistry state;
  ThreadPerTaskRunner runner;
  commands::CommandTable table(bodies, app.handle, state, runner);
  const auto call = [&](std::string_view name, const nlohmann::json& args) {
    commands::CommandResult answer = tl::unexpected(std::string("no answer"));
    table.dispatch(name, args, [&](commands::CommandResult r) { answer = std::move(r); });
    return answer;
  };

  EXPECT_EQ(call("write_diagnostic_log", {{"message", "Copy started"}}),
            commands::CommandResult(nullptr));
  EXPECT_EQ(call("write_diagnostic_lines", {{"messages", {"Copy completed", "Paste started"}}}),
            commands::CommandResult(nullptr));
  fs::create_directories(root / "Downloads");
  const auto exported = call("export_diagnostic_report", nlohmann::json::object());
  ASSERT_TRUE(exported.has_value()) << exported.error();
  EXPECT_EQ(*exported, (root / "Downloads" / "Tavro-fejlrapport.txt").string());
  // Each line of a several-line call has a time stamp of its own.
  const std::regex last_three(
      R"(\| Copy started\n[^|\n]+ \| Copy completed\n[^|\n]+ \| Paste started\n$)");
  EXPECT_TRUE(
      std::regex_search(read_all(root / "Downloads" / "Tavro-fejlrapport.txt"), last_three));

  app.folders.log_error = "ingen mappe";
  for (const auto& [command, args] :
       {std::pair{"write_diagnostic_log", nlohmann::json{{"message", "x"}}},
        std::pair{"write_diagnostic_lines", nlohmann::json{{"messages", {"x", "y"}}}}}) {
    EXPECT_EQ(call(command, args),
              commands::CommandResult(tl::unexpected(std::string("ingen mappe"))));
  }
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The log, the onboarding marker and the report say what the user did: other users may read none
// of them, whether Tavro makes them now or an older version left them readable.
TEST(PrivateFilesTest, TavrosFoldersAre0700AndItsFiles0600) {
  const mode_t old_mask = ::umask(022);
  for (const bool left_readable : {false, true}) {
    SCOPED_TRACE(left_readable ? "left readable by an older version" : "made now");
    const fs::path root = fresh_dir(left_readable ? "modes_old" : "modes_new");
    fake::FakeApp app(root);
    const fs::path log_dir = *app.folders.app_log_dir();
    const fs::path data_dir = *app.folders.app_data_dir();
    const fs::path downloads = *app.folders.downloads_dir();
    fs::create_directories(downloads);
    fs::permissions(downloads, fs::perms(0755));
    const fs::path log = *diagnostic_log_path(app.folders);
    const fs::path marker = *window::onboarding_marker_path(app.handle);
    const fs::path report = downloads / "Tavro-fejlrapport.txt";
    if (left_readable) {
      fs::create_directories(log.parent_path());
      fs::create_directories(data_dir);
      for (const auto& file : {log, marker, report}) std::ofstream(file) << "old\n";
      for (const auto& folder : {log_dir, log.parent_path(), data_dir}) {
        fs::permissions(folder, fs::perms(0755));
      }
      for (const auto& file : {log, marker, report}) fs::permissions(file, fs::perms(0644));
    }

    ASSERT_TRUE(append_diagnostic_line(app.folders, "Shortcut triggered"));
    std::ostringstream out;
    ASSERT_TRUE(window::complete_onboarding(app.handle, out));
    ASSERT_TRUE(export_diagnostic_report(app.folders, config::app_config().identity));

    for (const auto& folder : {log_dir, log.parent_path(), data_dir}) {
      EXPECT_EQ(mode_of(folder), 0700U) << folder;
    }
    for (const auto& file : {log, marker, report}) EXPECT_EQ(mode_of(file), 0600U) << file;
    // The report stays where the user asked for it, and the user's folder keeps its mode.
    EXPECT_EQ(mode_of(downloads), 0755U);
  }
  ::umask(old_mask);
}

}  // namespace
}  // namespace tavro::diagnostics
