#include "single_instance/forwarded_arguments.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessellon {
namespace {

GVariant* string_array(const std::vector<std::string>& items) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& item : items) g_variant_builder_add(&builder, "s", item.c_str());
  return g_variant_ref_sink(g_variant_builder_end(&builder));
}

struct Forwarded {
  std::optional<std::vector<std::string>> arguments;
  std::string log;
};

Forwarded forwarded(const std::vector<std::string>& items) {
  GVariant* argv = string_array(items);
  testing::internal::CaptureStderr();
  Forwarded run{forwarded_arguments(argv), {}};
  run.log = testing::internal::GetCapturedStderr();
  g_variant_unref(argv);
  return run;
}

std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(ForwardedArguments, KeepsACommandLineWithinTheLimitsAsGiven) {
  std::vector<std::string> items{"/usr/bin/tessellon", std::string(200, 'x')};
  for (int i = 2; i < 20; ++i) items.push_back("channel_" + std::to_string(i));
  const Forwarded run = forwarded(items);
  EXPECT_EQ(run.arguments, items);
  EXPECT_EQ(run.log, "");
}

TEST(ForwardedArguments, DropsTheWholeCallPastTwentyArgumentsInOneLine) {
  for (const std::size_t count : {21u, 1000u}) {
    const Forwarded run = forwarded(std::vector<std::string>(count, "aurora_gg"));
    EXPECT_EQ(run.arguments, std::nullopt) << count;
    EXPECT_EQ(lines(run.log), 1u) << run.log;
  }
}

TEST(ForwardedArguments, DropsEachArgumentOverTwoHundredBytesInOneLineInAll) {
  const std::string megabyte = "https://twitch.tv/a?" + std::string(1 << 20, 'a');
  const Forwarded run = forwarded({"/usr/bin/tessellon", megabyte, "aurora_gg", std::string(201, 'x'), "borealis_tv"});
  EXPECT_EQ(run.arguments, (std::vector<std::string>{"/usr/bin/tessellon", "aurora_gg", "borealis_tv"}));
  EXPECT_EQ(lines(run.log), 1u) << run.log;
}

TEST(ForwardedArguments, AProgramPathTooLongKeepsItsPlace) {
  const Forwarded run = forwarded({std::string(300, '/'), "aurora_gg"});
  EXPECT_EQ(run.arguments, (std::vector<std::string>{"", "aurora_gg"}));
}

}  // namespace
}  // namespace tessellon
