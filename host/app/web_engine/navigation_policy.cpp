#include "app/web_engine/navigation_policy.h"

#include <cstdio>

#include "app/web_engine/new_window_links.h"
#include "origins/own_origins.h"

namespace tessellon {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer admission) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // The page's own links reach the opener through the bridge's click handler; what gets here
      // comes from frames, such as the player's channel link and logo.
      open_new_window_request_in_browser(
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      // Frames may load anything; the top-level document is only ever one the host loaded.
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
      WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
      const char* uri = webkit_uri_request_get_uri(request);
      if (uri && static_cast<MainFrameAdmission*>(admission)->admit(uri)) return FALSE;
      std::fprintf(stderr, "a top-level navigation the host did not start was refused: %s\n", uri ? uri : "");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// A top-level load that would leave our origins and fails before any response arrives (a frame's
// target=_top link with the connection cut) would otherwise replace the page with the engine's error page.
gboolean keep_page_on_foreign_failure(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer) {
  return uri && !is_own_origin(uri);
}

// window.open skips the policy decision and asks for a view here; none is ever made.
GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  open_new_window_request_in_browser(action);
  return nullptr;
}

}  // namespace

void keep_on_own_origins(WebKitWebView* view, MainFrameAdmission& admission) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &admission);
  g_signal_connect(view, "create", G_CALLBACK(refuse_new_window), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(keep_page_on_foreign_failure), nullptr);
}

}  // namespace tessellon
