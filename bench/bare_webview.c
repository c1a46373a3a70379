/* A bare WebKitGTK window loading an empty page: prints the epoch milliseconds of the page's
 * DOMContentLoaded and exits. The floor against which the host's start-up is measured. */
#include <stdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void on_loaded(WebKitUserContentManager *manager, WebKitJavascriptResult *result, gpointer data) {
  (void)manager;
  (void)data;
  JSCValue *value = webkit_javascript_result_get_js_value(result);
  printf("%.0f\n", jsc_value_to_double(value));
  fflush(stdout);
  gtk_main_quit();
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  WebKitUserContentManager *manager = webkit_user_content_manager_new();
  g_signal_connect(manager, "script-message-received::loaded", G_CALLBACK(on_loaded), NULL);
  webkit_user_content_manager_register_script_message_handler(manager, "loaded");
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  GtkWidget *view = webkit_web_view_new_with_user_content_manager(manager);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!DOCTYPE html><script>document.addEventListener('DOMContentLoaded', () => "
                            "window.webkit.messageHandlers.loaded.postMessage(performance.timeOrigin + "
                            "performance.now()));</script>",
                            "http://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
