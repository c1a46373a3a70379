/* A GTK module for start-up benches, loaded through GTK_MODULES into the host and into the bare floor alike.
 * Every web view gets a script that waits for the document's first contentful paint and prints
 * "first-paint <epoch ms>" on standard output, so both programs are timed by the same page-side clock. */
#include <stdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char kProbeScript[] =
    "new PerformanceObserver((list, observer) => {"
    "  const entry = list.getEntries().find((e) => e.name === 'first-contentful-paint');"
    "  if (!entry) return;"
    "  observer.disconnect();"
    "  window.webkit.messageHandlers.firstPaintProbe.postMessage(performance.timeOrigin + entry.startTime);"
    "}).observe({ type: 'paint', buffered: true });";

static gboolean reported = FALSE;

static void on_first_paint(WebKitUserContentManager *manager, WebKitJavascriptResult *result, gpointer data) {
  (void)manager;
  (void)data;
  if (reported) return;  // Only the first document that paints counts.
  reported = TRUE;
  printf("first-paint %.1f\n", jsc_value_to_double(webkit_javascript_result_get_js_value(result)));
  fflush(stdout);
}

// A web view is put into its window before it loads its first document (the host and the floor both do so), so
// the script is in place for the very first document.
static gboolean on_parent_set(GSignalInvocationHint *hint, guint n_params, const GValue *params, gpointer data) {
  (void)hint;
  (void)data;
  if (n_params < 1 || !WEBKIT_IS_WEB_VIEW(g_value_get_object(&params[0]))) return TRUE;
  WebKitWebView *view = WEBKIT_WEB_VIEW(g_value_get_object(&params[0]));
  if (g_object_get_data(G_OBJECT(view), "first-paint-probe")) return TRUE;
  g_object_set_data(G_OBJECT(view), "first-paint-probe", GINT_TO_POINTER(1));
  WebKitUserContentManager *manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(manager, "script-message-received::firstPaintProbe", G_CALLBACK(on_first_paint), NULL);
  webkit_user_content_manager_register_script_message_handler(manager, "firstPaintProbe");
  WebKitUserScript *script = webkit_user_script_new(kProbeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  return TRUE;  // Keep the hook for further views.
}

G_MODULE_EXPORT void gtk_module_init(gint *argc, gchar ***argv) {
  (void)argc;
  (void)argv;
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  g_signal_add_emission_hook(g_signal_lookup("parent-set", GTK_TYPE_WIDGET), 0, on_parent_set, NULL, NULL);
}
