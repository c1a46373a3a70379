#include "bridge/transport/command_bridge.h"

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "bridge/transport/bridge_script.h"
#include "bridge/transport/command_table.h"
#include "bridge/transport/command_request.h"
#include "origins/own_origins.h"

namespace tessellon::bridge {
namespace {

constexpr const char* kHandlerName = "tessellonHost";

void send(WebKitScriptMessageReply* reply, JSCContext* context, const CommandResult& result) {
  if (!result.ok) {
    webkit_script_message_reply_return_error_message(reply, result.error.c_str());
    return;
  }
  // The reply crosses to the page as JSON text, parsed there: the engine's own transfer of
  // objects does not keep the order of their keys.
  const std::string json = result.value.dump();
  g_autoptr(JSCValue) value = jsc_value_new_string(context, json.c_str());
  webkit_script_message_reply_return_value(reply, value);
}

}  // namespace

CommandBridge::CommandBridge(WebKitUserContentManager* content_manager, std::function<std::string()> current_page_uri)
    : content_manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content_manager))),
      current_page_uri_(std::move(current_page_uri)),
      secret_(new_bridge_secret()) {
  const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  handler_id_ = g_signal_connect(content_manager_, signal.c_str(), G_CALLBACK(&CommandBridge::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_, kHandlerName, nullptr);
  install_script();
}

CommandBridge::~CommandBridge() {
  g_signal_handler_disconnect(content_manager_, handler_id_);
  webkit_user_content_manager_unregister_script_message_handler(content_manager_, kHandlerName);
  webkit_user_content_manager_remove_script(content_manager_, script_);
  webkit_user_script_unref(script_);
  g_object_unref(content_manager_);
}

void CommandBridge::install_script() {
  const std::string source = bridge_script(kHandlerName, secret_);
  script_ = new_own_document_script(source);
  webkit_user_content_manager_add_script(content_manager_, script_);
}

void CommandBridge::renew_secret() {
  webkit_user_content_manager_remove_script(content_manager_, script_);
  webkit_user_script_unref(script_);
  secret_ = new_bridge_secret();
  install_script();
}

gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                   gpointer data) {
  auto* self = static_cast<CommandBridge*>(data);
  JSCContext* context = jsc_value_get_context(message);
  // Our script sends JSON text; other senders' objects are read as JSON too, and refused there. The
  // size cap comes before any parsing.
  g_autofree gchar* json =
      jsc_value_is_string(message) ? jsc_value_to_string(message) : jsc_value_to_json(message, 0);
  const ParsedRequest request = parse_command_request(json ? json : "", self->secret_);
  if (!request.ok) {
    send(reply, context, CommandResult::refuse(request.error));
    return TRUE;
  }
  if (!is_own_origin(self->current_page_uri_())) {
    send(reply, context, CommandResult::refuse("Commands are accepted only from the application's own page"));
    return TRUE;
  }
  // Answers may come later (secret store prompts): keep the reply and its context alive.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  dispatch_command(request.command, request.args, [reply, context](CommandResult result) {
    send(reply, context, result);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
  return TRUE;
}

}  // namespace tessellon::bridge
