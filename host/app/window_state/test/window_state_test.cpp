#include "app/window_state/window_state.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace tessellon {
namespace {

constexpr WindowSizeLimits kLimits{.min_width = 800, .min_height = 600};
constexpr WindowGeometry kDefaults{.width = 1400, .height = 900, .maximized = false};

class WindowStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autofree gchar* dir = g_dir_make_tmp("window-state-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    dir_ = dir;
    path_ = (dir_ / "com.example.app" / "main-window.ini").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void write(const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    std::ofstream(path_, std::ios::binary) << text;
  }

  std::filesystem::path dir_;
  std::string path_;
};

TEST(WindowState, ParsesWhatItWritesAndFallsBackOnBadContent) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<WindowGeometry> expected;
  };
  const std::string big = std::string("[window]\nwidth=") + std::to_string(kLargestWindowSide);
  const Case cases[] = {
      {"written", format_window_state({1920, 1080, true}), WindowGeometry{1920, 1080, true}},
      {"plain", "[window]\nwidth=1000\nheight=700\nmaximized=false\n", WindowGeometry{1000, 700, false}},
      {"largest side", big + "\nheight=700\nmaximized=false\n", WindowGeometry{kLargestWindowSide, 700, false}},
      {"below the minimum is raised to it", "[window]\nwidth=300\nheight=200\nmaximized=true\n",
       WindowGeometry{800, 600, true}},
      {"empty", "", std::nullopt},
      {"garbage", "\x01\x02 not a key file {]", std::nullopt},
      {"json", R"({"width": 1000, "height": 700})", std::nullopt},
      {"no height", "[window]\nwidth=1000\nmaximized=false\n", std::nullopt},
      {"no maximized", "[window]\nwidth=1000\nheight=700\n", std::nullopt},
      {"other group", "[other]\nwidth=1000\nheight=700\nmaximized=false\n", std::nullopt},
      {"negative", "[window]\nwidth=-1400\nheight=900\nmaximized=false\n", std::nullopt},
      {"zero", "[window]\nwidth=0\nheight=900\nmaximized=false\n", std::nullopt},
      {"huge", "[window]\nwidth=1400\nheight=99999999\nmaximized=false\n", std::nullopt},
      {"past 64 bits", "[window]\nwidth=99999999999999999999999\nheight=900\nmaximized=false\n", std::nullopt},
      {"not a number", "[window]\nwidth=wide\nheight=900\nmaximized=false\n", std::nullopt},
      {"fraction", "[window]\nwidth=1400.5\nheight=900\nmaximized=false\n", std::nullopt},
      {"not a boolean", "[window]\nwidth=1400\nheight=900\nmaximized=perhaps\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_window_state(c.text, kLimits), c.expected) << c.name;
}

TEST_F(WindowStateFile, MissingFileGivesTheDefaults) {
  EXPECT_EQ(load_window_state(path_, kDefaults, kLimits), kDefaults);
}

TEST_F(WindowStateFile, BadOrOversizedFileGivesTheDefaults) {
  write("[window]\nwidth=-5\nheight=900\nmaximized=false\n");
  EXPECT_EQ(load_window_state(path_, kDefaults, kLimits), kDefaults);
  // A valid file padded far beyond what we write is not ours.
  write("[window]\nwidth=1000\nheight=700\nmaximized=false\n#" + std::string(8192, 'x') + "\n");
  EXPECT_EQ(load_window_state(path_, kDefaults, kLimits), kDefaults);
}

TEST_F(WindowStateFile, SavedStateComesBackPrivateAndReplacesTheOldFile) {
  ASSERT_TRUE(save_window_state(path_, {1000, 700, false}));
  ASSERT_TRUE(save_window_state(path_, {1920, 1080, true}));
  EXPECT_EQ(load_window_state(path_, kDefaults, kLimits), (WindowGeometry{1920, 1080, true}));
  struct stat file{};
  struct stat dir{};
  ASSERT_EQ(stat(path_.c_str(), &file), 0);
  ASSERT_EQ(stat(std::filesystem::path(path_).parent_path().c_str(), &dir), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.st_mode & 0777, 0700u);
  // Only the file itself is left: the atomic write's temporary is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(path_).parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(WindowStateFile, UnwritablePlaceFailsWithoutThrowing) {
  // The directory's place is taken by a file.
  std::ofstream((dir_ / "com.example.app").string()) << "x";
  EXPECT_FALSE(save_window_state(path_, {1000, 700, false}));
}

}  // namespace
}  // namespace tessellon
