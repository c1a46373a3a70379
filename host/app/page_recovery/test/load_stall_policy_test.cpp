#include "app/page_recovery/load_stall_policy.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

namespace tessellon {
namespace {

using Action = LoadStallPolicy::Action;

enum class Event { kLoad, kCommit, kStall };

TEST(LoadStallPolicy, RetriesAStalledLoadOnceThenStops) {
  const struct {
    const char* name;
    std::initializer_list<std::pair<Event, std::optional<Action>>> events;  // a stall's expected action
  } cases[] = {
      {"a load that never commits is started once more", {{Event::kLoad, {}}, {Event::kStall, Action::kRetry}}},
      {"the retry stalling too stops",
       {{Event::kLoad, {}}, {Event::kStall, Action::kRetry}, {Event::kStall, Action::kStop}}},
      {"after the stop nothing more is tried",
       {{Event::kLoad, {}}, {Event::kStall, Action::kRetry}, {Event::kStall, Action::kStop}, {Event::kStall, Action::kStop}}},
      {"a retry that commits leaves the next stall its own retry",
       {{Event::kLoad, {}}, {Event::kStall, Action::kRetry}, {Event::kCommit, {}}, {Event::kStall, Action::kRetry}}},
      {"a new load of the host's (a reload after a loss, the user's button) gets its own retry",
       {{Event::kLoad, {}}, {Event::kStall, Action::kRetry}, {Event::kStall, Action::kStop}, {Event::kLoad, {}},
        {Event::kStall, Action::kRetry}, {Event::kStall, Action::kStop}}},
  };
  for (const auto& c : cases) {
    LoadStallPolicy policy;
    int step = 0;
    for (const auto& [event, expected] : c.events) {
      ++step;
      switch (event) {
        case Event::kLoad:
          policy.on_load_started();
          break;
        case Event::kCommit:
          policy.on_committed();
          break;
        case Event::kStall:
          EXPECT_EQ(policy.on_stalled(), *expected) << c.name << ", step " << step;
          break;
      }
    }
  }
}

}  // namespace
}  // namespace tessellon
