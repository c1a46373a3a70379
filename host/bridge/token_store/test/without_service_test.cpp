// On a private bus of this process's own, with nothing that can be activated: first no
// Secret Service at all, then one that holds the name but never answers.
#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "answer_recorder.h"
#include "bridge/token_store/token_store.h"

namespace tessellon::bridge {
namespace {

using nlohmann::json;
using testing::AnswerRecorder;
using testing::await_answers;

// Holds org.freedesktop.secrets on the bus and swallows every call made to it.
class HungService {
 public:
  explicit HungService(const char* address) {
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(connection_, nullptr) << error->message;
    if (connection_ == nullptr) return;
    g_dbus_connection_add_filter(connection_, &HungService::swallow_calls, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u /* DO_NOT_QUEUE */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    EXPECT_NE(reply, nullptr) << error->message;
    guint32 outcome = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &outcome);
      g_variant_unref(reply);
    }
    owns_name_ = outcome == 1;  // PRIMARY_OWNER
  }
  ~HungService() {
    if (connection_ != nullptr) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
  }
  bool owns_name() const { return owns_name_; }

 private:
  static GDBusMessage* swallow_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                     gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      g_object_unref(message);
      return nullptr;
    }
    return message;
  }

  GDBusConnection* connection_ = nullptr;
  bool owns_name_ = false;
};

class WithoutServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Under run_with_keyring.sh the process may already be on the keyring's bus.
    if (std::getenv("TESSELLON_TEST_KEYRING_PASSWORD") != nullptr) return;
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  static void TearDownTestSuite() {
    if (bus_ == nullptr) return;
    secret_service_disconnect();
    g_test_dbus_stop(bus_);
    g_clear_object(&bus_);
  }
  void SetUp() override {
    if (bus_ == nullptr) GTEST_SKIP() << "needs a process of its own, not run_with_keyring.sh";
    // libsecret keeps one service proxy per process; each test starts without it.
    secret_service_disconnect();
  }

  // Starts all three commands at once and waits for their answers.
  std::vector<AnswerRecorder> run_all(const TokenStore& store) {
    std::vector<AnswerRecorder> answers(3);
    store.get({{"key", "twitch_access_token"}}, answers[0].callback());
    store.set({{"key", "twitch_access_token"}, {"value", "v"}}, answers[1].callback());
    store.remove({{"key", "twitch_access_token"}}, answers[2].callback());
    EXPECT_TRUE(await_answers({&answers[0], &answers[1], &answers[2]})) << "no answer";
    return answers;
  }

  static GTestDBus* bus_;
};

GTestDBus* WithoutServiceTest::bus_ = nullptr;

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
  HungService hung(g_test_dbus_get_bus_address(bus_));
  ASSERT_TRUE(hung.owns_name());

  const TokenStore store({std::chrono::milliseconds(300), std::chrono::seconds(60)});
  for (const AnswerRecorder& answer : run_all(store)) {
    EXPECT_EQ(answer.calls(), 1) << "the cancelled call must not answer a second time";
    EXPECT_TRUE(answer.on_caller_context());
    EXPECT_FALSE(answer.result().ok);
    EXPECT_EQ(answer.result().error, "The Secret Service did not answer within 300 ms");
  }
}

}  // namespace
}  // namespace tessellon::bridge
