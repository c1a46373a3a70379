/*
 * Runs parse_options over a table of argument vectors, each starting with the program name, and
 * checks both outcomes. An accepted row must give the listed pid and sample count. A rejected row
 * must give no options and a non-empty error text, whichever argument was at fault.
 */
#include "options.h"

#include <gtest/gtest.h>

namespace tessellon::nettop {
namespace {

struct Case {
  std::vector<std::string> args;
  bool accepted;
  std::optional<pid_t> pid;
  // Compared for accepted rows only, so the 0 in rejected rows is filler. Without -L the count
  // must come out as 1.
  int samples;
};

TEST(NettopOptions, ParsesOrRejects) {
  const Case cases[] = {
      {{"nettop"}, true, std::nullopt, 1},
      {{"nettop", "-P", "-L", "1", "-x", "-n"}, true, std::nullopt, 1},
      {{"nettop", "-p", "4242", "-P", "-L", "1", "-x", "-n"}, true, 4242, 1},
      {{"nettop", "-L", "3"}, true, std::nullopt, 3},
      {{"nettop", "-q"}, false, std::nullopt, 0},
      {{"nettop", "-Px"}, false, std::nullopt, 0},
      {{"nettop", "extra"}, false, std::nullopt, 0},
      {{"nettop", "-p"}, false, std::nullopt, 0},
      {{"nettop", "-p", "0"}, false, std::nullopt, 0},
      {{"nettop", "-p", "-5"}, false, std::nullopt, 0},
      {{"nettop", "-p", "12x"}, false, std::nullopt, 0},
      {{"nettop", "-p", "99999999999"}, false, std::nullopt, 0},
      {{"nettop", "-L", "0"}, false, std::nullopt, 0},
      {{"nettop", "-L", ""}, false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::string joined;
    // The brackets keep an empty argument visible: the last row is traced as [nettop][-L][].
    for (const auto& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    std::string error;
    auto options = parse_options(c.args, error);
    ASSERT_EQ(options.has_value(), c.accepted) << error;
    if (!options) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(options->pid, c.pid);
    EXPECT_EQ(options->samples, c.samples);
  }
}

}  // namespace
}  // namespace tessellon::nettop
