#include "core/window/window_zoom.h"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tavro::window {
namespace {

using ::testing::HasSubstr;

TEST(WindowZoomTest, KeysMoveThroughTheStepsAndStopAtTheEnds) {
  struct Case {
    double current;
    ZoomKey key;
    double expected;
  };
  const Case cases[] = {
      {1.0, ZoomKey::kIn, 1.1},     {1.1, ZoomKey::kIn, 1.25},   {1.25, ZoomKey::kOut, 1.1},
      {1.0, ZoomKey::kOut, 0.9},    {3.0, ZoomKey::kIn, 3.0},    {0.5, ZoomKey::kOut, 0.5},
      {1.75, ZoomKey::kReset, 1.0}, {0.67, ZoomKey::kIn, 0.75},  {1.2, ZoomKey::kIn, 1.25},
      {1.2, ZoomKey::kOut, 1.1},    {1.2499, ZoomKey::kIn, 1.5}, {0.4, ZoomKey::kIn, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " key " << static_cast<int>(c.key));
    EXPECT_DOUBLE_EQ(next_zoom(c.current, c.key), c.expected);
  }
}

TEST(WindowZoomTest, TheWindowGrowsWithTheScaleWithinTheWorkArea) {
  const PixelSize design{660, 900};
  const PixelSize minimum{420, 480};
  struct Case {
    const char* name;
    double scale;
    PixelSize work_area;
    PixelSize expected;
  };
  const Case cases[] = {
      {"100 % on a large screen", 1.0, {1920, 1050}, {660, 900}},
      {"125 % text on a large screen", 1.25, {1920, 1170}, {825, 1125}},
      {"125 % text, too tall for the screen", 1.25, {1920, 1050}, {825, 1050}},
      {"100 % on a 1280x800 laptop with a panel", 1.0, {1280, 764}, {660, 764}},
      {"300 % on the laptop", 3.0, {1280, 764}, {1280, 764}},
      {"a work area below the minimum", 1.0, {300, 200}, {420, 480}},
      {"no work area known", 1.1, {0, 0}, {726, 990}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fitted_window_size(design, c.scale, c.work_area, minimum), c.expected);
  }
}

class StoredZoomTest : public ::testing::Test {
 protected:
  std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "tavro-zoom";
  std::filesystem::path path = folder / "data" / "window_zoom";
  void SetUp() override { std::filesystem::remove_all(folder); }
  void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(StoredZoomTest, AStoredZoomIsReadBackAndNothingStoredIsTheDefault) {
  EXPECT_EQ(read_zoom(path), kDefaultZoom);
  for (double zoom : {1.25, 0.67, 3.0}) {
    SCOPED_TRACE(zoom);
    ASSERT_TRUE(store_zoom(path, zoom).has_value());
    EXPECT_EQ(read_zoom(path), zoom);
  }
}

TEST_F(StoredZoomTest, WhatIsNoZoomIsRefusedWithThePathAndTheText) {
  std::filesystem::create_directories(path.parent_path());
  for (const char* text : {"", "big", "1.25x", "0.2", "12", "nan", "-1"}) {
    SCOPED_TRACE(text);
    std::ofstream(path) << text;
    const auto read = read_zoom(path);
    ASSERT_FALSE(read.has_value());
    EXPECT_THAT(read.error(), HasSubstr(path.string()));
    EXPECT_THAT(read.error(), HasSubstr(std::string("\"") + text + "\""));
  }
}

TEST_F(StoredZoomTest, AFolderInTheWayIsReportedWhenStoring) {
  std::filesystem::create_directories(path);
  const auto stored = store_zoom(path, 1.5);
  ASSERT_FALSE(stored.has_value());
  EXPECT_THAT(stored.error(), HasSubstr(path.string()));
}

}  // namespace
}  // namespace tavro::window
