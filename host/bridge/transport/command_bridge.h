#pragma once

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

namespace tessellon::bridge {

// Receives the page's commands over the web view's script messages and answers each with one
// JSON value or a one-line refusal. Only our own top-level documents may command the host:
// every message must carry this launch's secret, and the main view must show one of our pages.
// The engine cannot tell the host which frame sent a message (WebKitGTK drops the sender's frame
// before the signal, and the message's JS context is the UI process's own), while the handler
// exists in every frame; so the secret lives only in the script injected into our own top-level
// documents, and no other code runs there (the page's content policy, Twitch's code in frames of
// another origin).
class CommandBridge {
 public:
  // current_page_uri yields the address of the main window's document (empty when none).
  CommandBridge(WebKitUserContentManager* content_manager, std::function<std::string()> current_page_uri);
  ~CommandBridge();

  // Replaces this launch's secret: documents loaded from now on get the new one, and messages
  // carrying the old one are refused.
  void renew_secret();
  CommandBridge(const CommandBridge&) = delete;
  CommandBridge& operator=(const CommandBridge&) = delete;

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);

  WebKitUserContentManager* content_manager_;
  std::function<std::string()> current_page_uri_;
  void install_script();

  std::string secret_;
  WebKitUserScript* script_ = nullptr;
  gulong handler_id_ = 0;
};

}  // namespace tessellon::bridge
