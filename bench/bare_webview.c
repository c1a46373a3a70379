/* The floor for benches: a bare WebKitGTK window from the same libraries, with the host's window size (or the
 * WIDTHxHEIGHT given as second argument), showing one line of text, or the page at the address given as its first
 * argument. It runs until it is ended; the first-paint probe module reports its first frame. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  int width = 1400, height = 900;
  if (argc > 2 && (sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 1 || height < 1)) {
    fprintf(stderr, "bare_webview: the size must be WIDTHxHEIGHT, not %s\n", argv[2]);
    return 2;
  }
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  if (argc > 1)
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  else
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!DOCTYPE html><p>Tessellon</p>", "http://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
