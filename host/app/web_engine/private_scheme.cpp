#include "app/web_engine/private_scheme.h"

#include <string>

#include "origins/own_origins.h"
#include "page_server/page_resolver.h"

namespace tessellon {
namespace {

struct SchemeData {
  std::span<const PageAsset> bundle;
  std::string content_policy;
};

void answer(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* data = static_cast<const SchemeData*>(user_data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = resolve_path(data->bundle, path ? path : "/");
  if (!file) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  auto* body = new std::string(std::move(file->body));
  const auto size = static_cast<gint64>(body->size());
  // The stream owns the decompressed file until the web view has read it.
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                                       [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, file->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  if (!data->content_policy.empty())
    soup_message_headers_append(headers, "Content-Security-Policy", data->content_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

void register_private_scheme(WebKitWebContext* context, std::span<const PageAsset> bundle,
                             std::string_view content_policy) {
  const std::string scheme(kPrivateScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &answer,
                                         new SchemeData{bundle, std::string(content_policy)},
                                         [](gpointer p) { delete static_cast<SchemeData*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tessellon
