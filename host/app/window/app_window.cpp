#include "app/window/app_window.h"

#include <cstdio>
#include <string>

#include "app/web_engine/compositing.h"
#include "app/web_engine/navigation_policy.h"
#include "origins/own_origins.h"

namespace tessellon {
namespace {

GdkPixbuf* icon_pixbuf(const settings::Icon& icon) {
  g_autoptr(GBytes) bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  return gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
}

WebKitWebView* create_view(const settings::WebViewSettings& web, const WebViewEnvironment& environment,
                           MainFrameAdmission& admission) {
  g_autoptr(WebKitSettings) view_settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(view_settings, web.scripts_enabled);
  webkit_settings_set_enable_developer_extras(view_settings, web.developer_extras);
  if (const auto policy = acceleration_policy(web.compositing, read_graphics_facts()))
    webkit_settings_set_hardware_acceleration_policy(view_settings, *policy);
  // The policies hold for every document of the view, the player frames included.
  g_autoptr(WebKitWebsitePolicies) policies = webkit_website_policies_new_with_policies(
      "autoplay", web.autoplay_with_sound ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", environment.context,
                                            "user-content-manager", environment.content_manager, "settings",
                                            view_settings, "website-policies", policies,
                                            "is-controlled-by-automation", environment.controlled_by_automation,
                                            nullptr));
  keep_on_own_origins(view, admission);
  return view;
}

// The window and the view show the page's background from their first frame, before the page
// has painted. The window's text colour is light to go with it: the host's own notice is shown on
// that background whatever the desktop's theme.
void paint_background(GtkWindow* window, WebKitWebView* view, settings::Rgb colour) {
  const GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &rgba);
  const std::string css = "window { background-color: rgb(" + std::to_string(colour.red) + "," +
                          std::to_string(colour.green) + "," + std::to_string(colour.blue) +
                          "); color: rgb(212,212,216); }";
  g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

ToplevelWindow::ToplevelWindow()
    : window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      destroy_(window_.get(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                 static_cast<ToplevelWindow*>(self)->destroyed_ = true;
               }),
               this) {}

ToplevelWindow::~ToplevelWindow() {
  destroy_ = {};
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

AppWindow::AppWindow(const settings::WebViewSettings& web_view, const settings::Icon& icon,
                     const settings::WindowSettings& window_settings, const settings::Identity& identity,
                     const WebViewEnvironment& environment, Closed on_closed, std::function<void()> on_page_lost)
    : label_(window_settings.label),
      admission_(environment.controlled_by_automation),
      geometry_(window_.get(), window_state_path(identity.identifier, label_),
                {window_settings.width, window_settings.height, false},
                {window_settings.min_width, window_settings.min_height}),
      view_(create_view(web_view, environment, admission_)),
      recovery_(view_.get(), admission_, environment.recovery_limits, std::move(on_page_lost)),
      watchdog_(view_.get(), environment.recovery_limits, [this](HangPolicy::Clock::time_point since) { recovery_.end_hung_process(since); }),
      on_closed_(std::move(on_closed)) {
  GtkWindow* window = window_.get();
  gtk_window_set_title(window, std::string(window_settings.title).c_str());
  GdkGeometry geometry{};
  geometry.min_width = window_settings.min_width;
  geometry.min_height = window_settings.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, window_settings.resizable);
  gtk_window_set_decorated(window, window_settings.decorated);
  g_autoptr(GdkPixbuf) pixbuf = icon_pixbuf(icon);
  gtk_window_set_icon(window, pixbuf);
  paint_background(window, view_.get(), window_settings.background);

  signals_.emplace_back(window, "destroy", G_CALLBACK(&AppWindow::on_destroy), this);
  signals_.emplace_back(view_.get(), "close", G_CALLBACK(&AppWindow::on_view_close), this);
  signals_.emplace_back(view_.get(), "load-changed", G_CALLBACK(&AppWindow::on_load_changed), this);
  gtk_container_add(GTK_CONTAINER(window), recovery_.widget());
  recovery_.load_home(private_address(window_settings.first_document));
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
}

void AppWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<AppWindow*>(self);
  // The notification may delete this AppWindow: take it out first and touch nothing after.
  Closed notify = std::move(window->on_closed_);
  if (notify) notify(*window);
}

void AppWindow::on_view_close(WebKitWebView*, gpointer self) {
  gtk_widget_destroy(GTK_WIDGET(static_cast<AppWindow*>(self)->window()));
}

void AppWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<AppWindow*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  if (self->admission_.committed(uri ? uri : "")) {
    if (!self->admission_.expecting()) self->recovery_.on_load_committed();
    return;
  }
  // A document that had no response to refuse (about:blank, a data: address) took the main frame:
  // the page is gone already, so bring it back rather than leave the window blank.
  std::fprintf(stderr, "a top-level document the host did not load replaced the page; loading the page again: %s\n",
               uri ? uri : "");
  self->recovery_.reload_home();
}

void AppWindow::present_if_visible() {
  GtkWindow* window = window_.get();
  if (!gtk_widget_get_visible(GTK_WIDGET(window))) return;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED)) return;
  gtk_window_present_with_time(window, gtk_get_current_event_time());
}

}  // namespace tessellon
