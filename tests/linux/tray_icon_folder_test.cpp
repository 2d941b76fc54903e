// The prepared icon folder: small PNGs of every tray image, gone again on removal and SIGTERM.
#include "platform/linux/tray_icon_folder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "core/tray/tray_artwork.h"

namespace tavro::linux_backend {
namespace {

namespace fs = std::filesystem;

class TrayIconFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_dir = fs::path(::testing::TempDir()) / "tray_icon_folder_runtime";
    fs::create_directories(runtime_dir);
    setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
  }
  fs::path runtime_dir;
};

// 64 px is the size the build renders the artwork at, so those files are the embedded images as
// they are; any other size is decoded and scaled.
TEST_F(TrayIconFolderTest, HoldsEveryImageAtTraySizeUntilRemoved) {
  for (const int size : {64, 32, 48}) {
    SCOPED_TRACE(size);
    auto folder = TrayIconFolder::create(tray::tray_artwork(), "dk.tavro.test", size);
    ASSERT_TRUE(folder.has_value()) << folder.error();
    const fs::path path = (*folder)->path();
    EXPECT_EQ(path, runtime_dir / ("dk.tavro.test-tray-" + std::to_string(getpid())));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);

    for (int i = 0; i <= static_cast<int>(platform::TrayImage::kWorking7); ++i) {
      const auto name = TrayIconFolder::icon_name(static_cast<platform::TrayImage>(i));
      SCOPED_TRACE(name);
      GError* error = nullptr;
      GdkPixbuf* icon = gdk_pixbuf_new_from_file((path / (name + ".png")).c_str(), &error);
      ASSERT_NE(icon, nullptr) << error->message;
      EXPECT_EQ(gdk_pixbuf_get_width(icon), size);
      EXPECT_EQ(gdk_pixbuf_get_height(icon), size);
      EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
      // Transparent corners, something drawn in the middle.
      const guchar* pixels = gdk_pixbuf_get_pixels(icon);
      const int stride = gdk_pixbuf_get_rowstride(icon);
      EXPECT_EQ(pixels[3], 0);
      EXPECT_EQ(pixels[size / 2 * stride + size / 2 * 4 + 3], 255);
      g_object_unref(icon);
    }
    (*folder)->remove();
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(TrayIconFolderTest, IsRemovedWhenTheProcessGetsSigterm) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    auto folder = TrayIconFolder::create(tray::tray_artwork(), "dk.tavro.term", 32);
    const char ready = folder ? 'y' : 'n';
    if (write(pipe_fds[1], &ready, 1) != 1) _exit(3);
    for (;;) pause();
  }
  close(pipe_fds[1]);
  char ready = 0;
  ASSERT_EQ(read(pipe_fds[0], &ready, 1), 1);
  close(pipe_fds[0]);
  const fs::path path = runtime_dir / ("dk.tavro.term-tray-" + std::to_string(child));
  EXPECT_EQ(ready, 'y');
  EXPECT_TRUE(fs::is_directory(path));

  kill(child, SIGTERM);
  int wait_status = 0;
  ASSERT_EQ(waitpid(child, &wait_status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGTERM);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(TrayIconFolderTest, RefusesAFolderPathThatIsALink) {
  const fs::path target = runtime_dir / "elsewhere";
  fs::create_directories(target);
  const fs::path path = runtime_dir / ("dk.tavro.link-tray-" + std::to_string(getpid()));
  fs::remove_all(path);
  fs::create_directory_symlink(target, path);
  auto folder = TrayIconFolder::create(tray::tray_artwork(), "dk.tavro.link", 32);
  ASSERT_FALSE(folder.has_value());
  EXPECT_NE(folder.error().find(path.string()), std::string::npos) << folder.error();
  EXPECT_TRUE(fs::is_empty(target));
  fs::remove(path);
}

}  // namespace
}  // namespace tavro::linux_backend
