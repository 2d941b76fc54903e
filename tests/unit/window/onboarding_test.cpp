#include "core/window/onboarding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

#include "platform/fake/fake_app.h"

namespace tavro::window {
namespace {

namespace fs = std::filesystem;

class OnboardingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::path(::testing::TempDir()) /
           ("onboarding_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, ignored);
    fs::remove_all(root, ignored);
  }
  fs::path data_dir() const { return root / "data"; }
  fs::path marker() const { return data_dir() / "onboarding_complete"; }
  static std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root;
  std::optional<fake::FakeApp> app_storage;
  fake::FakeApp& app() {
    if (!app_storage) app_storage.emplace(root);
    return *app_storage;
  }
};

TEST_F(OnboardingTest, MarkerPathIsInTheDataFolderOrTheResolverError) {
  EXPECT_EQ(onboarding_marker_path(app().handle).value(), marker());
  app().folders.data_error = "no data folder";
  EXPECT_EQ(onboarding_marker_path(app().handle).error(), "no data folder");
}

TEST_F(OnboardingTest, CompleteMeansAnythingExistsAtTheMarkerPath) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& marker)> prepare;
    bool complete;
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, false},
      {"the 9-byte file", [](const fs::path& m) { std::ofstream(m) << "completed"; }, true},
      {"an empty file", [](const fs::path& m) { std::ofstream{m}; }, true},
      {"a folder", [](const fs::path& m) { fs::create_directory(m); }, true},
      {"a link to a file",
       [](const fs::path& m) {
         std::ofstream(m.parent_path() / "target") << "x";
         fs::create_symlink(m.parent_path() / "target", m);
       },
       true},
      {"a dangling link",
       [](const fs::path& m) { fs::create_symlink(m.parent_path() / "gone", m); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data_dir());
    fs::create_directories(data_dir());
    c.prepare(marker());
    EXPECT_EQ(is_onboarding_complete(app().handle), c.complete);
  }
}

TEST_F(OnboardingTest, UnresolvableDataFolderCountsAsNotComplete) {
  app().folders.data_error = "HOME is not set";
  EXPECT_FALSE(is_onboarding_complete(app().handle));
  std::ostringstream out;
  const auto result = complete_onboarding(app().handle, out);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "HOME is not set");
  EXPECT_EQ(out.str(), "");
}

TEST_F(OnboardingTest, CompletingCreatesTheFolderAndWritesNineBytesEveryTime) {
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    std::ostringstream out;
    ASSERT_TRUE(complete_onboarding(app().handle, out));
    EXPECT_EQ(out.str(), "Onboarding completed\n");
    EXPECT_EQ(read_bytes(marker()), "completed");
    EXPECT_EQ(fs::file_size(marker()), 9u);
    EXPECT_TRUE(is_onboarding_complete(app().handle));
  }
}

TEST_F(OnboardingTest, CompletingTruncatesALongerMarker) {
  fs::create_directories(data_dir());
  std::ofstream(marker()) << "completed and then some more text";
  std::ostringstream out;
  ASSERT_TRUE(complete_onboarding(app().handle, out));
  EXPECT_EQ(read_bytes(marker()), "completed");
}

TEST_F(OnboardingTest, FileSystemFailuresAreReportedWithTheirDescription) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& data, const fs::path& marker)> prepare;
    const char* error;
  };
  const Case cases[] = {
      {"a folder at the marker path",
       [](const fs::path&, const fs::path& m) { fs::create_directories(m); }, "Is a directory"},
      {"a file where the data folder should be",
       [](const fs::path& d, const fs::path&) { std::ofstream(d) << "x"; }, "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data_dir());
    c.prepare(data_dir(), marker());
    std::ostringstream out;
    const auto result = complete_onboarding(app().handle, out);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(out.str(), "") << "a failure is never reported as success";
  }
}

TEST_F(OnboardingTest, ReadOnlyDataFolderFailsWithPermissionDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  fs::create_directories(data_dir());
  fs::permissions(data_dir(), fs::perms::owner_read | fs::perms::owner_exec);
  std::ostringstream out;
  const auto result = complete_onboarding(app().handle, out);
  fs::permissions(data_dir(), fs::perms::owner_all);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Permission denied");
  EXPECT_FALSE(is_onboarding_complete(app().handle));
}

}  // namespace
}  // namespace tavro::window
