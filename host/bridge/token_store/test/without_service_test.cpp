// On a private bus of this process's own, with nothing that can be activated: no Secret
// Service at all, one that holds the name but never answers, and scripted ones that fail
// before a token is touched.
#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "answer_recorder.h"
#include "fake_secret_service.h"
#include "bridge/token_store/token_store.h"

namespace tessellon::bridge {
namespace {

using nlohmann::json;
using testing::AnswerRecorder;
using testing::await_answers;
using testing::HungService;
using testing::run_until;
using testing::ScriptedService;

// The bus lives as long as the process: taking it down would wait for libsecret to let go
// of its connection, and GLib's watcher ends the daemon together with this process.
GTestDBus* private_bus() {
  static GTestDBus* const bus = [] {
    GTestDBus* made = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(made);
    return made;
  }();
  return bus;
}

class WithoutServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under run_with_keyring.sh the process may already be on the keyring's bus.
    if (std::getenv("TESSELLON_TEST_KEYRING_PASSWORD") != nullptr) {
      GTEST_SKIP() << "needs a process of its own, not run_with_keyring.sh";
    }
    bus_address_ = g_test_dbus_get_bus_address(private_bus());
    // libsecret keeps one service proxy per process; each test starts without it.
    secret_service_disconnect();
  }

  // Starts all three commands at once and waits for their answers.
  std::vector<AnswerRecorder> run_all(const TokenStore& store) {
    std::vector<AnswerRecorder> answers(3);
    store.get("twitch_access_token", answers[0].callback());
    store.set("twitch_access_token", "v", answers[1].callback());
    store.remove("twitch_access_token", answers[2].callback());
    EXPECT_TRUE(await_answers({&answers[0], &answers[1], &answers[2]})) << "no answer";
    return answers;
  }

  const char* bus_address_ = nullptr;
};

TEST_F(WithoutServiceTest, NoServiceOnTheBusFailsAtOnce) {
  // The default limits: an answer that waited for them would carry the timeout text.
  for (const AnswerRecorder& answer : run_all(TokenStore())) {
    EXPECT_EQ(answer.calls(), 1);
    EXPECT_TRUE(answer.on_caller_context());
    EXPECT_FALSE(answer.result().ok);
    EXPECT_EQ(answer.result().error.rfind("Cannot reach the Secret Service: ", 0), 0u)
        << answer.result().error;
    EXPECT_EQ(answer.result().error.find("GDBus.Error"), std::string::npos)
        << answer.result().error;
    EXPECT_EQ(answer.result().error.find('\n'), std::string::npos);
  }
}

TEST_F(WithoutServiceTest, HungServiceFailsAfterTheAnswerLimit) {
  HungService hung(bus_address_);
  ASSERT_TRUE(hung.owns_name());

  const TokenStore store({std::chrono::milliseconds(300), std::chrono::seconds(60)});
  for (const AnswerRecorder& answer : run_all(store)) {
    EXPECT_EQ(answer.calls(), 1) << "the cancelled call must not answer a second time";
    EXPECT_TRUE(answer.on_caller_context());
    EXPECT_FALSE(answer.result().ok);
    EXPECT_EQ(answer.result().error, "The Secret Service did not answer within 300 ms");
  }
}

struct ScriptedCase {
  const char* name;
  ScriptedService::Script script;
  const char* refusal;
  bool dismisses_prompts;
};

class WithScriptedServiceTest : public WithoutServiceTest,
                                public ::testing::WithParamInterface<ScriptedCase> {};

TEST_P(WithScriptedServiceTest, RefusesEveryCommand) {
  const ScriptedCase& c = GetParam();
  ScriptedService service(bus_address_, c.script);
  ASSERT_TRUE(service.owns_name());

  // Answer and prompt limits told apart: 300 ms for the service, 600 ms for a prompt.
  const TokenStore store({std::chrono::milliseconds(300), std::chrono::milliseconds(600)});
  for (const AnswerRecorder& answer : run_all(store)) {
    EXPECT_EQ(answer.calls(), 1);
    EXPECT_TRUE(answer.on_caller_context());
    EXPECT_FALSE(answer.result().ok);
    EXPECT_EQ(answer.result().error, c.refusal);
  }
  if (c.dismisses_prompts) {
    EXPECT_TRUE(run_until([&] { return service.prompts_dismissed() == 3; }))
        << "a prompt given up on must not stay on screen";
  }
}

using Prompt = ScriptedService::Script::Prompt;

INSTANTIATE_TEST_SUITE_P(
    Table, WithScriptedServiceTest,
    ::testing::Values(
        ScriptedCase{"NoDefaultCollection", {false, true, Prompt::dismissed},
                     "The secret store has no default collection", false},
        ScriptedCase{"UnlockRefusedWithoutPrompt", {true, false, Prompt::dismissed},
                     "The secret store is locked: unlocking was refused or dismissed", false},
        ScriptedCase{"PromptDismissed", {true, true, Prompt::dismissed},
                     "The secret store is locked: unlocking was refused or dismissed", false},
        ScriptedCase{"PromptNeverAnswered", {true, true, Prompt::never_completes},
                     "The secret store's unlock prompt was not answered within 600 ms", true},
        ScriptedCase{"HangsAfterThePrompt", {true, true, Prompt::unlocks},
                     "The Secret Service did not answer within 300 ms", false}),
    [](const ::testing::TestParamInfo<ScriptedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessellon::bridge
