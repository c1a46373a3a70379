#include "page_server/loopback_page_server.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <string>

#include "page_server/page_resolver.h"

namespace tessellon {
namespace {

void answer(SoupServerMessage* msg, std::span<const PageAsset> bundle) {
  GUri* uri = soup_server_message_get_uri(msg);
  const char* path = uri ? g_uri_get_path(uri) : "";
  auto resolved = resolve_path(bundle, path ? path : "");
  if (!resolved) {
    soup_server_message_set_status(msg, SOUP_STATUS_INTERNAL_SERVER_ERROR, nullptr);
    return;
  }
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Content-Type", resolved->content_type.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-cache");

  // The body is handed over without another copy; libsoup frees it when the answer is done or
  // the peer has gone away.
  auto* body = new std::string(std::move(resolved->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); },
      body);
  soup_message_body_append_bytes(soup_server_message_get_response_body(msg), bytes);
  g_bytes_unref(bytes);
}

uint16_t first_listening_port(SoupServer* server) {
  GSList* uris = soup_server_get_uris(server);
  const uint16_t port = uris ? static_cast<uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return port;
}

}  // namespace

LoopbackPageServer::LoopbackPageServer(std::span<const PageAsset> bundle, uint16_t port)
    : bundle_(bundle), requested_port_(port), bound_(bind_result_.get_future().share()) {}

LoopbackPageServer::~LoopbackPageServer() {
  if (thread_.joinable()) {
    // Quit from inside the loop: a quit issued before the loop runs would be lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    thread_.join();
  }
  if (loop_) g_main_loop_unref(loop_);
  if (context_) g_main_context_unref(context_);
}

void LoopbackPageServer::start() {
  if (context_) return;
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this] { serve(); });
}

bool LoopbackPageServer::wait_until_bound() {
  if (!context_) return false;
  return bound_.get();
}

void LoopbackPageServer::serve() {
  // The server attaches its sockets to the thread-default context, so push it first.
  g_main_context_push_thread_default(context_);
  SoupServer* server = soup_server_new("server-header", "tessellon", nullptr);
  soup_server_add_handler(
      server, nullptr,
      [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
        answer(msg, static_cast<LoopbackPageServer*>(self)->bundle_);
      },
      this, nullptr);

  GError* error = nullptr;
  const bool listening =
      soup_server_listen_local(server, requested_port_, static_cast<SoupServerListenOptions>(0), &error);
  if (listening) {
    bound_port_ = first_listening_port(server);
    bind_result_.set_value(true);
    g_main_loop_run(loop_);
    soup_server_disconnect(server);
  } else {
    std::fprintf(stderr, "Unable to spawn server: %s\n", error->message);
    std::fflush(stderr);
    g_error_free(error);
  }
  g_object_unref(server);
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
  if (!listening) bind_result_.set_value(false);
}

}  // namespace tessellon
