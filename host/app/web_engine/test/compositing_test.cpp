#include "app/web_engine/compositing.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tessellon {
namespace {

using settings::CompositingPolicy;
constexpr auto kOn = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
constexpr auto kOff = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;

TEST(Compositing, PolicyFollowsTheRendererUnlessTheUserChose) {
  struct Case {
    CompositingPolicy policy;
    GraphicsFacts facts;
    std::optional<WebKitHardwareAccelerationPolicy> expected;
  };
  const Case cases[] = {
      {CompositingPolicy::kOffWithSoftwareGl, {.gpu_device = false}, kOff},
      {CompositingPolicy::kOffWithSoftwareGl, {.gpu_device = true}, kOn},
      {CompositingPolicy::kOffWithSoftwareGl, {.gpu_device = true, .software_gl_forced = true}, kOff},
      {CompositingPolicy::kOffWithSoftwareGl, {.gpu_device = false, .user_chose = true}, std::nullopt},
      {CompositingPolicy::kAlways, {.gpu_device = false}, kOn},
      {CompositingPolicy::kNever, {.gpu_device = true}, kOff},
      {CompositingPolicy::kNever, {.gpu_device = true, .user_chose = true}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gpu " << c.facts.gpu_device << " forced " << c.facts.software_gl_forced
                                    << " user " << c.facts.user_chose);
    EXPECT_EQ(acceleration_policy(c.policy, c.facts), c.expected);
  }
}

class GraphicsFactsTest : public testing::Test {
 protected:
  void SetUp() override {
    g_autofree char* made = g_dir_make_tmp("compositing-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    dev_ = made;
    for (const char* name : kVariables) unsetenv(name);
  }
  void TearDown() override {
    std::filesystem::remove_all(dev_);
    for (const char* name : kVariables) unsetenv(name);
  }
  void touch(const std::string& relative) {
    const std::filesystem::path path = dev_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path).put('\0');
  }
  GraphicsFacts facts() { return read_graphics_facts(dev_.string()); }

  static constexpr const char* kVariables[] = {"LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER",
                                               "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE"};
  std::filesystem::path dev_;
};

TEST_F(GraphicsFactsTest, AGpuIsARenderNodeOrNvidiasDevice) {
  EXPECT_FALSE(facts().gpu_device);  // no dri directory at all
  touch("dri/card0");                // a display controller alone renders nothing
  EXPECT_FALSE(facts().gpu_device);
  touch("dri/renderD128");
  EXPECT_TRUE(facts().gpu_device);
  std::filesystem::remove_all(dev_ / "dri");
  touch("nvidia0");
  EXPECT_TRUE(facts().gpu_device);
}

TEST_F(GraphicsFactsTest, TheEnvironmentCanForceSoftwareGlOrChooseTheMode) {
  EXPECT_FALSE(facts().software_gl_forced);
  setenv("LIBGL_ALWAYS_SOFTWARE", "0", 1);
  EXPECT_FALSE(facts().software_gl_forced);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  EXPECT_TRUE(facts().software_gl_forced);
  unsetenv("LIBGL_ALWAYS_SOFTWARE");
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  EXPECT_TRUE(facts().software_gl_forced);
  setenv("GALLIUM_DRIVER", "radeonsi", 1);
  EXPECT_FALSE(facts().software_gl_forced);

  EXPECT_FALSE(facts().user_chose);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
  EXPECT_TRUE(facts().user_chose);
  unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  setenv("WEBKIT_FORCE_COMPOSITING_MODE", "1", 1);
  EXPECT_TRUE(facts().user_chose);
}

}  // namespace
}  // namespace tessellon
