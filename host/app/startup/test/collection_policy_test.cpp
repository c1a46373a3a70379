#include "app/startup/collection_policy.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tessellon {
namespace {

constexpr const char* kOption = "JSC_useGenerationalGC";

std::optional<std::string> option() {
  const char* value = g_getenv(kOption);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(CollectionPolicy, SetsTheEngineOptionUnlessTheUserDid) {
  g_unsetenv(kOption);
  set_collection_environment(settings::CollectionPolicy::kEngineDefault);
  EXPECT_EQ(option(), std::nullopt) << "the engine's default is left alone";

  set_collection_environment(settings::CollectionPolicy::kWholeHeapEachTime);
  EXPECT_EQ(option(), "0");

  g_setenv(kOption, "1", TRUE);
  set_collection_environment(settings::CollectionPolicy::kWholeHeapEachTime);
  EXPECT_EQ(option(), "1") << "the user's own choice wins";
  g_unsetenv(kOption);
}

}  // namespace
}  // namespace tessellon
