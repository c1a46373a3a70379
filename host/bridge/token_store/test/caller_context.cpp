// Every test runs on a main context of its own, pushed as the thread default and never the
// global default one, so answers that arrive elsewhere never arrive at all.
#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

class CallerContext : public ::testing::Environment {
 public:
  void SetUp() override {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
  }
  void TearDown() override {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

 private:
  GMainContext* context_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kCallerContext =
    ::testing::AddGlobalTestEnvironment(new CallerContext);

}  // namespace
