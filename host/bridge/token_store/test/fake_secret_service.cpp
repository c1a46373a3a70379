#include "fake_secret_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tessellon::bridge::testing {
namespace {

constexpr char kBusName[] = "org.freedesktop.secrets";
constexpr char kServicePath[] = "/org/freedesktop/secrets";
constexpr char kCollectionPath[] = "/org/freedesktop/secrets/collection/login";
constexpr int kPrompts = 4;  // one for each command of a test, as the service makes them

constexpr char kInterfaces[] = R"(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="ReadAlias">
      <arg name="name" type="s" direction="in"/><arg name="collection" type="o" direction="out"/>
    </method>
    <method name="OpenSession">
      <arg name="algorithm" type="s" direction="in"/><arg name="input" type="v" direction="in"/>
      <arg name="output" type="v" direction="out"/><arg name="session" type="o" direction="out"/>
    </method>
    <method name="Unlock">
      <arg name="objects" type="ao" direction="in"/>
      <arg name="unlocked" type="ao" direction="out"/><arg name="prompt" type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="SearchItems">
      <arg name="attributes" type="a{ss}" direction="in"/>
      <arg name="results" type="ao" direction="out"/>
    </method>
    <property name="Label" type="s" access="read"/>
    <property name="Locked" type="b" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg name="window" type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed">
      <arg name="dismissed" type="b"/><arg name="result" type="v"/>
    </signal>
  </interface>
</node>)";

// Connects to the bus and asks for the name; true when this connection got it.
bool claim_name(GDBusConnection* connection) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", kBusName, 4u /* DO_NOT_QUEUE */),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  EXPECT_NE(reply, nullptr) << error->message;
  if (reply == nullptr) return false;
  guint32 outcome = 0;
  g_variant_get(reply, "(u)", &outcome);
  return outcome == 1;  // PRIMARY_OWNER
}

GDBusConnection* connect(const char* address) {
  g_autoptr(GError) error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  EXPECT_NE(connection, nullptr) << error->message;
  return connection;
}

GDBusMessage* swallow_calls(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                            gpointer) {
  if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    g_object_unref(message);
    return nullptr;
  }
  return message;
}

std::string prompt_path(int index) {
  return "/org/freedesktop/secrets/prompt/p" + std::to_string(index);
}

}  // namespace

HungService::HungService(const char* address) : connection_(connect(address)) {
  if (connection_ == nullptr) return;
  g_dbus_connection_add_filter(connection_, swallow_calls, nullptr, nullptr);
  owns_name_ = claim_name(connection_);
}

HungService::~HungService() {
  if (connection_ == nullptr) return;
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

ScriptedService::ScriptedService(const char* address, Script script) : script_(script) {
  std::future<void> ready = ready_.get_future();
  thread_ = std::thread([this, address] { serve(address); });
  ready.wait();
}

ScriptedService::~ScriptedService() {
  g_main_context_invoke(
      context_, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
}

void ScriptedService::serve(const char* address) {
  context_ = g_main_context_new();
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  connection_ = connect(address);

  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
  static const GDBusInterfaceVTable vtable = {on_method_call, on_get_property, nullptr, {}};
  std::vector<std::pair<std::string, int>> objects = {{kServicePath, 0}, {kCollectionPath, 1}};
  for (int i = 0; i < kPrompts; ++i) objects.emplace_back(prompt_path(i), 2);
  std::vector<guint> registrations;
  for (const auto& [path, interface] : objects) {
    registrations.push_back(g_dbus_connection_register_object(
        connection_, path.c_str(), node->interfaces[interface], &vtable, this, nullptr, nullptr));
  }
  owns_name_ = claim_name(connection_);
  ready_.set_value();

  g_main_loop_run(loop_);

  for (guint id : registrations) g_dbus_connection_unregister_object(connection_, id);
  g_list_free_full(unanswered_, g_object_unref);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

void ScriptedService::on_method_call(GDBusConnection*, const gchar*, const gchar* path,
                                     const gchar*, const gchar* method, GVariant*,
                                     GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<ScriptedService*>(data);
  const Script& script = self->script_;
  if (strcmp(method, "ReadAlias") == 0) {
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(o)", script.has_default_collection ? kCollectionPath : "/"));
  } else if (strcmp(method, "Unlock") == 0) {
    const std::string prompt =
        script.unlock_prompts ? prompt_path(self->prompts_made_++ % kPrompts) : "/";
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@aoo)", g_variant_new_objv(nullptr, 0), prompt.c_str()));
  } else if (strcmp(method, "Prompt") == 0) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (script.prompt == Script::Prompt::dismissed) {
      // Services differ in what a dismissal carries; an empty text is the awkward case.
      self->complete_prompt(path, TRUE, g_variant_new_string(""));
    } else if (script.prompt == Script::Prompt::unlocks) {
      const char* unlocked[] = {kCollectionPath, nullptr};
      self->complete_prompt(path, FALSE, g_variant_new_objv(unlocked, -1));
    }
  } else if (strcmp(method, "Dismiss") == 0) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    ++self->prompts_dismissed_;
    self->complete_prompt(path, TRUE, g_variant_new_objv(nullptr, 0));
  } else {
    // Everything past the unlock step hangs.
    self->unanswered_ = g_list_prepend(self->unanswered_, g_object_ref(invocation));
  }
}

GVariant* ScriptedService::on_get_property(GDBusConnection*, const gchar*, const gchar*,
                                           const gchar*, const gchar* property, GError**,
                                           gpointer) {
  if (strcmp(property, "Locked") == 0) return g_variant_new_boolean(TRUE);
  return g_variant_new_string("Login");
}

void ScriptedService::complete_prompt(const char* path, gboolean dismissed, GVariant* result) {
  g_dbus_connection_emit_signal(connection_, nullptr, path,
                                "org.freedesktop.Secret.Prompt", "Completed",
                                g_variant_new("(bv)", dismissed, result), nullptr);
}

}  // namespace tessellon::bridge::testing
