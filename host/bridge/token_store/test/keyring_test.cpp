// Against a real gnome-keyring on a private bus: run through run_with_keyring.sh, which
// hands over the password of the "login" collection in TESSELLON_TEST_KEYRING_PASSWORD.
#include <fcntl.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "answer_recorder.h"
#include "bridge/token_store/token_store.h"

namespace tessellon::bridge {
namespace {

using nlohmann::json;
using testing::AnswerRecorder;
using testing::await_answers;

constexpr char kApplication[] = "com.larkmere.tessellon";

// What the service holds for one key, read with libsecret's own blocking calls.
struct StoredItem {
  std::string label;
  std::string secret;
  bool in_default_collection;
};

class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("TESSELLON_TEST_KEYRING_PASSWORD") == nullptr) {
      GTEST_SKIP() << "needs a keyring: run through run_with_keyring.sh";
    }
    g_autoptr(GError) error = nullptr;
    service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    ASSERT_NE(service_, nullptr) << error->message;
    collection_ = secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT,
                                                   SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection_, nullptr) << (error ? error->message : "no default collection");
    delete_all_items();
  }

  void TearDown() override {
    if (collection_ != nullptr) {
      unlock_with_password();
      delete_all_items();
    }
    g_clear_object(&collection_);
    g_clear_object(&service_);
  }

  // Items of this application (and `key`, when given) in any collection.
  std::vector<StoredItem> items(std::vector<std::pair<const char*, std::string>> match) {
    g_autoptr(GHashTable) attributes = g_hash_table_new(g_str_hash, g_str_equal);
    for (auto& [name, value] : match) {
      g_hash_table_insert(attributes, const_cast<char*>(name), value.data());
    }
    g_autoptr(GError) error = nullptr;
    g_autolist(SecretItem) found = secret_service_search_sync(
        service_, nullptr, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                       SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &error);
    EXPECT_EQ(error, nullptr) << error->message;
    std::vector<StoredItem> result;
    const char* default_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection_));
    for (GList* each = found; each != nullptr; each = each->next) {
      SecretItem* item = SECRET_ITEM(each->data);
      g_autofree gchar* label = secret_item_get_label(item);
      g_autoptr(SecretValue) value = secret_item_get_secret(item);
      gsize length = 0;
      const gchar* bytes = value ? secret_value_get(value, &length) : "";
      const std::string item_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
      result.push_back({label, std::string(bytes, length),
                        item_path.rfind(std::string(default_path) + "/", 0) == 0});
    }
    return result;
  }

  std::vector<StoredItem> items_for(const std::string& key) {
    return items({{"application", kApplication}, {"key", key}});
  }

  void delete_all_items() {
    g_autoptr(GHashTable) attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("application"),
                        const_cast<char*>(kApplication));
    g_autoptr(GError) error = nullptr;
    secret_password_clearv_sync(nullptr, attributes, nullptr, &error);
    ASSERT_EQ(error, nullptr) << error->message;
    ASSERT_TRUE(items({{"application", kApplication}}).empty());
  }

  void lock() {
    g_autoptr(GList) objects = g_list_append(nullptr, collection_);
    g_autoptr(GError) error = nullptr;
    const gint locked = secret_service_lock_sync(service_, objects, nullptr, nullptr, &error);
    ASSERT_EQ(error, nullptr) << error->message;
    ASSERT_EQ(locked, 1);
  }

  // Unlocks the collection with its password, as the daemon's login hook does; a
  // "plain" session carries the password, which is fine on a private bus.
  void unlock_with_password() {
    GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service_));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) opened = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "OpenSession",
        g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    ASSERT_NE(opened, nullptr) << error->message;
    g_autofree gchar* session = nullptr;
    g_variant_get(opened, "(vo)", nullptr, &session);

    const std::string password = std::getenv("TESSELLON_TEST_KEYRING_PASSWORD");
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1),
        "text/plain");
    g_autoptr(GVariant) unlocked = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
        g_variant_new("(o@(oayays))", g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection_)),
                      secret),
        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", session,
                                "org.freedesktop.Secret.Session", "Close", nullptr, nullptr,
                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ASSERT_NE(unlocked, nullptr) << error->message;
  }

  CommandResult get(const std::string& key, const TokenStore& store = TokenStore()) {
    return run([&](ReplyCallback done) { store.get(key, std::move(done)); });
  }
  CommandResult set(const std::string& key, const std::string& value,
                    const TokenStore& store = TokenStore()) {
    return run([&](ReplyCallback done) {
      store.set(key, value, std::move(done));
    });
  }
  CommandResult remove(const std::string& key, const TokenStore& store = TokenStore()) {
    return run([&](ReplyCallback done) { store.remove(key, std::move(done)); });
  }

  template <typename Start>
  CommandResult run(Start start) {
    AnswerRecorder answer;
    start(answer.callback());
    EXPECT_TRUE(await_answers({&answer})) << "no answer";
    EXPECT_EQ(answer.calls(), 1);
    EXPECT_TRUE(answer.on_caller_context());
    return answer.result();
  }

  SecretService* service_ = nullptr;
  SecretCollection* collection_ = nullptr;
};

json reply_of(const CommandResult& result) {
  EXPECT_TRUE(result.ok) << result.error;
  return result.value;
}

class KeyringRoundTrip : public KeyringTest,
                         public ::testing::WithParamInterface<std::string> {};

TEST_P(KeyringRoundTrip, StoresTheTextAsOneItemOfTheDefaultCollection) {
  const std::string& value = GetParam();
  EXPECT_EQ(reply_of(set("twitch_access_token", value)), nullptr);
  EXPECT_EQ(reply_of(get("twitch_access_token")), value);

  const std::vector<StoredItem> stored = items_for("twitch_access_token");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].secret, value) << "the secret is the value's UTF-8 text";
  EXPECT_EQ(stored[0].label, "Tessellon: twitch_access_token");
  EXPECT_TRUE(stored[0].in_default_collection);
}

INSTANTIATE_TEST_SUITE_P(Values, KeyringRoundTrip,
                         ::testing::Values(std::string("abcdefghijklmnopqrstuvwxyz0123"),
                                           std::string("Grüße aus Köln, 東京, 🎮 ✓"),
                                           std::string(""),
                                           std::string(" line one\nline two\t ")));

TEST_F(KeyringTest, NothingStoredReadsAsNull) {
  EXPECT_EQ(reply_of(get("twitch_refresh_token")), nullptr);
}

TEST_F(KeyringTest, SetReplacesTheItemInsteadOfAddingOne) {
  ASSERT_EQ(reply_of(set("twitch_access_token", "first")), nullptr);
  ASSERT_EQ(reply_of(set("twitch_access_token", "second")), nullptr);

  EXPECT_EQ(reply_of(get("twitch_access_token")), "second");
  const std::vector<StoredItem> stored = items_for("twitch_access_token");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].secret, "second");
}

TEST_F(KeyringTest, KeysAreKeptApart) {
  ASSERT_EQ(reply_of(set("twitch_access_token", "access")), nullptr);
  ASSERT_EQ(reply_of(set("twitch_refresh_token", "refresh")), nullptr);

  EXPECT_EQ(reply_of(remove("twitch_access_token")), nullptr);
  EXPECT_EQ(reply_of(get("twitch_access_token")), nullptr);
  EXPECT_EQ(reply_of(get("twitch_refresh_token")), "refresh");
  EXPECT_TRUE(items_for("twitch_access_token").empty());
}

TEST_F(KeyringTest, RemoveOfAnAbsentKeyRepliesNull) {
  EXPECT_EQ(reply_of(remove("twitch_refresh_token")), nullptr);
  ASSERT_EQ(reply_of(set("twitch_refresh_token", "refresh")), nullptr);
  EXPECT_EQ(reply_of(remove("twitch_refresh_token")), nullptr);
  EXPECT_EQ(reply_of(remove("twitch_refresh_token")), nullptr);
  EXPECT_TRUE(items_for("twitch_refresh_token").empty());
}

TEST_F(KeyringTest, OverlappingCommandsEachAnswerOnce) {
  ASSERT_EQ(reply_of(set("twitch_refresh_token", "refresh")), nullptr);
  const TokenStore store;
  AnswerRecorder set_access, get_refresh, remove_refresh_once, remove_refresh_twice;
  store.set("twitch_access_token", "access", set_access.callback());
  store.get("twitch_refresh_token", get_refresh.callback());
  store.remove("twitch_refresh_token", remove_refresh_once.callback());
  store.remove("twitch_refresh_token", remove_refresh_twice.callback());
  ASSERT_TRUE(await_answers({&set_access, &get_refresh, &remove_refresh_once,
                             &remove_refresh_twice}));

  for (const AnswerRecorder* answer :
       {&set_access, &get_refresh, &remove_refresh_once, &remove_refresh_twice}) {
    EXPECT_EQ(answer->calls(), 1);
    EXPECT_TRUE(answer->result().ok) << answer->result().error;
  }
  // The service may take the read before or after the removals, never in between.
  EXPECT_TRUE(get_refresh.result().value == "refresh" || get_refresh.result().value.is_null())
      << get_refresh.result().value;
  EXPECT_EQ(reply_of(get("twitch_access_token")), "access");
  EXPECT_TRUE(items_for("twitch_refresh_token").empty());
}

// Items written by something else: found by the two attributes alone, whatever schema
// name they carry, and never handed on unless they hold UTF-8 text.
struct ForeignItem {
  const char* name;
  std::string secret;
  const char* content_type;
  bool readable;
};

class KeyringForeignItem : public KeyringTest,
                           public ::testing::WithParamInterface<ForeignItem> {};

TEST_P(KeyringForeignItem, IsReadByItsAttributes) {
  const ForeignItem& c = GetParam();
  g_autoptr(GHashTable) attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("application"),
                      const_cast<char*>(kApplication));
  g_hash_table_insert(attributes, const_cast<char*>("key"),
                      const_cast<char*>("twitch_access_token"));
  g_autoptr(SecretValue) value = secret_value_new(c.secret.data(), c.secret.size(), c.content_type);
  g_autoptr(GError) error = nullptr;
  ASSERT_TRUE(secret_service_store_sync(service_, nullptr, attributes, nullptr, "foreign", value,
                                        nullptr, &error))
      << error->message;

  const CommandResult got = get("twitch_access_token");
  if (c.readable) {
    EXPECT_EQ(reply_of(got), c.secret);
  } else {
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.error, "The token in the secret store is not UTF-8 text");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Items, KeyringForeignItem,
    ::testing::Values(ForeignItem{"TextWithoutSchemaName", "plain-token", "text/plain", true},
                      ForeignItem{"Binary", std::string("\xff\xfe\x00\x01", 4),
                                  "application/octet-stream", false},
                      ForeignItem{"InvalidUtf8", "caf\xe9", "text/plain", false}),
    [](const ::testing::TestParamInfo<ForeignItem>& info) { return std::string(info.param.name); });

// Headless, the service cannot show its unlock prompt: every command must fail, and
// neither report "absent" nor touch what is stored.
TEST_F(KeyringTest, LockedCollectionFailsEveryCommandAndKeepsTheValue) {
  ASSERT_EQ(reply_of(set("twitch_access_token", "kept-value")), nullptr);
  lock();
  const TokenStore store({std::chrono::seconds(5), std::chrono::seconds(20)});

  const CommandResult got = get("twitch_access_token", store);
  const CommandResult replaced = set("twitch_access_token", "new-value", store);
  const CommandResult removed = remove("twitch_access_token", store);
  for (const CommandResult* result : {&got, &replaced, &removed}) {
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->error, "The secret store is locked: unlocking was refused or dismissed");
  }

  unlock_with_password();
  EXPECT_EQ(reply_of(get("twitch_access_token")), "kept-value");
}

// Redirects this process's standard output and error (GLib logs debug lines to the
// former, warnings to the latter) into one file while alive.
class OutputCapture {
 public:
  OutputCapture() {
    fflush(stdout);
    fflush(stderr);
    char path[] = "/tmp/token-store-output.XXXXXX";
    file_ = mkstemp(path);
    unlink(path);
    saved_out_ = dup(STDOUT_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    dup2(file_, STDOUT_FILENO);
    dup2(file_, STDERR_FILENO);
  }
  ~OutputCapture() { restore(); }
  std::string restore() {
    if (saved_err_ >= 0) {
      fflush(stdout);
      fflush(stderr);
      dup2(saved_out_, STDOUT_FILENO);
      dup2(saved_err_, STDERR_FILENO);
      close(saved_out_);
      close(saved_err_);
      saved_out_ = saved_err_ = -1;
      lseek(file_, 0, SEEK_SET);
      char buffer[4096];
      ssize_t n;
      while ((n = read(file_, buffer, sizeof buffer)) > 0) text_.append(buffer, n);
      close(file_);
    }
    return text_;
  }

 private:
  int file_ = -1;
  int saved_out_ = -1;
  int saved_err_ = -1;
  std::string text_;
};

TEST_F(KeyringTest, ValuesReachNeitherTheLogNorErrorTexts) {
  g_setenv("G_MESSAGES_DEBUG", "all", TRUE);
  const std::string stored = "stored-Zq9v4k";
  const std::string refused = "refused-Xw7m2p";
  OutputCapture capture;

  ASSERT_EQ(reply_of(set("twitch_access_token", stored)), nullptr);
  ASSERT_EQ(reply_of(get("twitch_access_token")), stored);
  lock();
  const CommandResult failed = set("twitch_access_token", refused);
  unlock_with_password();
  ASSERT_EQ(reply_of(remove("twitch_access_token")), nullptr);
  const std::string log = capture.restore();

  ASSERT_FALSE(failed.ok);
  EXPECT_EQ(failed.error.find(refused), std::string::npos);
  EXPECT_NE(log.find("set_stored_token twitch_access_token"), std::string::npos)
      << "the commands' debug lines were captured:\n" << log;
  EXPECT_EQ(log.find(stored), std::string::npos) << log;
  EXPECT_EQ(log.find(refused), std::string::npos) << log;
}

}  // namespace
}  // namespace tessellon::bridge
