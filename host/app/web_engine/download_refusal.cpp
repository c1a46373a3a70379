#include "app/web_engine/download_refusal.h"

#include <cstdio>

namespace tessellon {
namespace {

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  std::fprintf(stderr, "a download was refused: %s\n", uri ? uri : "");
  // The engine may already ask where to put the file: answer that it is decided (cancelled).
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload*, gchar*, gpointer) -> gboolean { return TRUE; }), nullptr);
  webkit_download_cancel(download);
}

}  // namespace

void refuse_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace tessellon
