#include "core/diagnostics/written_files.h"

#include <gtest/gtest.h>

#include "test_files.h"

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/window/onboarding.h"
#include "platform/fake/fake_folders.h"

namespace tavro::diagnostics {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

void write_with_mode(const fs::path& path, mode_t mode) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// What an older version left readable by others (the onboarding marker, the report, the log, a
// folder of the web view's) becomes the user's alone; what was narrow already stays as it was,
// and files that are not Tavro's are left alone.
TEST(WrittenFilesTest, NarrowsEveryFileTavroWroteAtStart) {
  const auto root = test_support::fresh_dir("written_files", "narrowed");
  fake::FakeFolders folders(root);
  struct Case {
    fs::path path;
    mode_t before;
    mode_t after;
  };
  const std::vector<Case> cases = {
      {root / "data" / window::kOnboardingMarkerName, 0644, 0600},
      {root / "data" / "installed_version", 0666, 0600},
      {root / "data" / "webkit" / "localstorage" / "page.sqlite3", 0644, 0600},
      {root / "state" / "logs" / "tavro.log", 0644, 0600},
      {root / "state" / "remote-desktop-grant", 0600, 0600},
      {root / "Downloads" / "Tavro-fejlrapport.txt", 0644, 0600},
      {root / "Downloads" / "someone-elses.txt", 0644, 0644},
  };
  for (const Case& c : cases) write_with_mode(c.path, c.before);
  ASSERT_EQ(::chmod((root / "data" / "webkit").c_str(), 0755), 0);

  ASSERT_TRUE(narrow_written_files(folders));
  for (const Case& c : cases) EXPECT_EQ(mode_of(c.path), c.after) << c.path;
  EXPECT_EQ(mode_of(root / "data" / "webkit"), 0700U);
}

// Nothing written yet, or a folder that cannot be resolved, is no failure.
TEST(WrittenFilesTest, NothingWrittenYetIsNoError) {
  const auto root = test_support::fresh_dir("written_files", "nothing");
  fake::FakeFolders folders(root);
  EXPECT_TRUE(narrow_written_files(folders));
  folders.data_error = "HOME is not set";
  folders.downloads_error = "HOME is not set";
  EXPECT_TRUE(narrow_written_files(folders));
}

}  // namespace
}  // namespace tavro::diagnostics
