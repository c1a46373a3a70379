#include "page_server/loopback_page_server.h"

#include <libsoup/soup.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "page_server/connection_pool.h"
#include "page_server/early_reply.h"
#include "page_server/loopback_listener.h"
#include "page_server/page_resolver.h"
#include "page_server/request_gate.h"

namespace tessellon {
namespace {

void answer(SoupServerMessage* msg, std::span<const PageAsset> bundle, const std::string& content_policy) {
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
  if (!content_policy.empty()) soup_message_headers_replace(headers, "Content-Security-Policy", content_policy.c_str());

  // The body is handed over without another copy; libsoup frees it when the answer is done or
  // the peer has gone away.
  auto* body = new std::string(std::move(resolved->body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); },
      body);
  soup_message_body_append_bytes(soup_server_message_get_response_body(msg), bytes);
}

// Looks at each request as it comes in: refuses it before its body is read when it is not for
// us or too large, and tells the pool of every sign of progress.
struct RequestWatch {
  ConnectionPool& pool;
  uint16_t port;
  uint64_t max_body;
};

constexpr const char* kBodyBytesKey = "tessellon-body-bytes";

void refuse(RequestWatch& watch, SoupServerMessage* msg, unsigned status) {
  GSocket* socket = watch.pool.take_over(soup_server_message_get_remote_address(msg));
  if (!socket) {  // not a connection of ours to take over; let the server answer and close
    soup_server_message_set_status(msg, status, nullptr);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection", "close");
    return;
  }
  GIOStream* stream = soup_server_message_steal_connection(msg);
  if (stream)
    answer_and_close(stream, socket, status);
  else
    g_object_unref(socket);
}

void on_got_headers(SoupServerMessage* msg, gpointer data) {
  auto* watch = static_cast<RequestWatch*>(data);
  watch->pool.touch(soup_server_message_get_remote_address(msg));
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  RequestHead head;
  if (const char* host = soup_message_headers_get_one(headers, "Host")) head.host = host;
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
    head.content_length = static_cast<uint64_t>(soup_message_headers_get_content_length(headers));
  switch (judge_request(head, watch->port, watch->max_body)) {
    case RequestVerdict::kMisdirected:
      return refuse(*watch, msg, SOUP_STATUS_MISDIRECTED_REQUEST);
    case RequestVerdict::kTooLarge:
      return refuse(*watch, msg, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE);
    case RequestVerdict::kServe:
      // Nothing reads a body: let the server drop each chunk as it comes.
      soup_message_body_set_accumulate(soup_server_message_get_request_body(msg), FALSE);
      return;
  }
}

void on_got_chunk(SoupServerMessage* msg, GBytes* chunk, gpointer data) {
  auto* watch = static_cast<RequestWatch*>(data);
  watch->pool.touch(soup_server_message_get_remote_address(msg));
  // A chunked body has no length to judge up front: count it as it comes.
  const uint64_t seen = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(msg), kBodyBytesKey)) + g_bytes_get_size(chunk);
  g_object_set_data(G_OBJECT(msg), kBodyBytesKey, GSIZE_TO_POINTER(seen));
  if (seen > watch->max_body) refuse(*watch, msg, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE);
}

void on_progress(SoupServerMessage* msg, gpointer data) {
  static_cast<RequestWatch*>(data)->pool.touch(soup_server_message_get_remote_address(msg));
}

void on_request_started(SoupServer*, SoupServerMessage* msg, gpointer data) {
  on_progress(msg, data);
  g_signal_connect(msg, "got-headers", G_CALLBACK(on_got_headers), data);
  g_signal_connect(msg, "got-chunk", G_CALLBACK(on_got_chunk), data);
  g_signal_connect(msg, "wrote-body-data", G_CALLBACK(+[](SoupServerMessage* m, guint, gpointer d) { on_progress(m, d); }),
                   data);
}

void on_request_ended(SoupServer*, SoupServerMessage* msg, gpointer data) { on_progress(msg, data); }

// libsoup keeps a connection alive for its next request only while the server has a listener of
// its own, and its listener stops for good after one failed accept. So it gets one on which no
// connection can ever arrive (one end of a socket pair; we keep the other, silent), and the
// connections come from our own accept loop.
class QuietListener {
 public:
  explicit QuietListener(SoupServer* server) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    g_autoptr(GSocket) listened = g_socket_new_from_fd(ends[0], nullptr);
    silent_ = g_socket_new_from_fd(ends[1], nullptr);
    if (!listened) close(ends[0]);
    if (!silent_) close(ends[1]);
    if (listened) {
      soup_server_listen_socket(server, listened, static_cast<SoupServerListenOptions>(0), nullptr);
    }
  }
  ~QuietListener() {
    if (silent_) g_object_unref(silent_);
  }
  QuietListener(const QuietListener&) = delete;
  QuietListener& operator=(const QuietListener&) = delete;

 private:
  GSocket* silent_ = nullptr;
};

}  // namespace

LoopbackPageServer::LoopbackPageServer(std::span<const PageAsset> bundle, uint16_t port, ServerLimits limits,
                                       std::string content_policy)
    : bundle_(bundle),
      requested_port_(port),
      limits_(limits),
      content_policy_(std::move(content_policy)),
      bound_(bind_result_.get_future().share()) {}

LoopbackPageServer::~LoopbackPageServer() {
  if (thread_.joinable()) {
    // Quit from inside the loop: a quit issued before the loop runs would be lost.
    g_autoptr(GSource) quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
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
  LoopbackListener listener;
  const std::string bind_error = listener.bind(requested_port_);
  if (!bind_error.empty()) {
    std::fprintf(stderr, "Unable to spawn server: %s\n", bind_error.c_str());
    std::fflush(stderr);
  } else {
    SoupServer* server = soup_server_new("server-header", "tessellon", nullptr);
    soup_server_add_handler(
        server, nullptr,
        [](SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
          const auto* server = static_cast<LoopbackPageServer*>(self);
          answer(msg, server->bundle_, server->content_policy_);
        },
        this, nullptr);
    {
      // The pool and the watch outlive the server: its connections end inside its unref.
      QuietListener keep_alive(server);
      ConnectionPool pool(server, listener.sockets(), limits_);
      RequestWatch watch{pool, listener.port(), limits_.max_body};
      g_signal_connect(server, "request-started", G_CALLBACK(on_request_started), &watch);
      g_signal_connect(server, "request-finished", G_CALLBACK(on_request_ended), &watch);
      g_signal_connect(server, "request-aborted", G_CALLBACK(on_request_ended), &watch);
      bound_port_ = listener.port();
      bind_result_.set_value(true);
      g_main_loop_run(loop_);
      soup_server_disconnect(server);
      g_object_unref(server);
      while (g_main_context_iteration(context_, FALSE)) {
      }
    }
  }
  while (g_main_context_iteration(context_, FALSE)) {
  }
  g_main_context_pop_thread_default(context_);
  if (!bind_error.empty()) bind_result_.set_value(false);
}

}  // namespace tessellon
