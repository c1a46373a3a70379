#include "app/page_recovery/page_loss_policy.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

using Action = PageLossPolicy::Action;
using std::chrono::seconds;

TEST(PageLossPolicy, ReloadsUnlessTheProcessEndsAgainWithin30SecondsOfAReload) {
  const PageLossPolicy::Clock::time_point t0{seconds(1000)};
  const struct {
    const char* name;
    std::initializer_list<std::pair<int, Action>> losses;  // seconds after t0, expected action
  } cases[] = {
      {"the first loss reloads", {{0, Action::kReload}}},
      {"a loss soon after the reload stops", {{0, Action::kReload}, {5, Action::kStop}}},
      {"just inside the window", {{0, Action::kReload}, {29, Action::kStop}}},
      {"a loss 30 s after the reload reloads", {{0, Action::kReload}, {30, Action::kReload}}},
      {"each reload opens a new window", {{0, Action::kReload}, {40, Action::kReload}, {50, Action::kStop}}},
      {"a stop is not a reload", {{0, Action::kReload}, {10, Action::kStop}, {35, Action::kReload}}},
  };
  for (const auto& c : cases) {
    PageLossPolicy policy;
    for (const auto& [at, expected] : c.losses) EXPECT_EQ(policy.on_page_lost(t0 + seconds(at)), expected) << c.name << " at " << at;
  }
}

TEST(PageLossPolicy, TheUsersReloadCountsAsAReload) {
  const PageLossPolicy::Clock::time_point t0{seconds(1000)};
  PageLossPolicy policy;
  ASSERT_EQ(policy.on_page_lost(t0), Action::kReload);
  ASSERT_EQ(policy.on_page_lost(t0 + seconds(1)), Action::kStop);
  policy.on_reload(t0 + seconds(100));
  EXPECT_EQ(policy.on_page_lost(t0 + seconds(120)), Action::kStop);
  EXPECT_EQ(policy.on_page_lost(t0 + seconds(131)), Action::kReload);
}

}  // namespace
}  // namespace tessellon
