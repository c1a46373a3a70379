#include "page_server/early_reply.h"

#include <libsoup/soup.h>

#include <atomic>
#include <string>

namespace tessellon {
namespace {

constexpr guint kDrainMs = 1000;
constexpr gsize kDrainBytes = 8 << 20;
// Answers that may linger at once; each holds a descriptor for up to kDrainMs.
constexpr int kMaxLingering = 32;
std::atomic<int> lingering{0};

struct EarlyReply {
  GIOStream* stream = nullptr;
  GSocket* socket = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  GSource* deadline = nullptr;
  std::string text;
  char buffer[16384];
  gsize drained = 0;
  gsize drain_limit = 0;
  bool pending = false;  // a read or the write is under way

  ~EarlyReply() {
    if (drain_limit) --lingering;
    g_source_destroy(deadline);
    g_source_unref(deadline);
    g_io_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
    g_object_unref(socket);
    g_object_unref(cancellable);
  }
};

void drain(EarlyReply* reply);

void on_read(GObject* input, GAsyncResult* result, gpointer data) {
  auto* reply = static_cast<EarlyReply*>(data);
  reply->pending = false;
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(input), result, nullptr);
  if (got <= 0) {  // the peer is done, or the deadline cancelled the read
    delete reply;
    return;
  }
  reply->drained += static_cast<gsize>(got);
  drain(reply);
}

void drain(EarlyReply* reply) {
  // Past the bound, reading stops: a peer still sending now waits on its full buffers and can
  // read the answer until the deadline closes the connection.
  if (reply->drained >= reply->drain_limit) {
    if (reply->drain_limit == 0) delete reply;
    return;
  }
  reply->pending = true;
  g_input_stream_read_async(g_io_stream_get_input_stream(reply->stream), reply->buffer, sizeof reply->buffer,
                            G_PRIORITY_DEFAULT, reply->cancellable, &on_read, reply);
}

void on_written(GObject* output, GAsyncResult* result, gpointer data) {
  auto* reply = static_cast<EarlyReply*>(data);
  reply->pending = false;
  if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(output), result, nullptr, nullptr)) {
    delete reply;
    return;
  }
  // The answer is complete: say so with a FIN, then read what the peer still sends.
  g_socket_shutdown(reply->socket, FALSE, TRUE, nullptr);
  drain(reply);
}

}  // namespace

void answer_and_close(GIOStream* stream, GSocket* socket, unsigned status) {
  auto* reply = new EarlyReply;
  reply->stream = stream;
  reply->socket = socket;
  if (++lingering <= kMaxLingering)
    reply->drain_limit = kDrainBytes;
  else
    --lingering;
  const char* phrase = status == kStatusHeadTooLarge ? "Request Header Fields Too Large" : soup_status_get_phrase(status);
  reply->text = "HTTP/1.1 " + std::to_string(status) + " " + phrase +
                "\r\nServer: tessellon\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  reply->deadline = g_timeout_source_new(kDrainMs);
  g_source_set_callback(
      reply->deadline,
      [](gpointer data) -> gboolean {
        auto* reply = static_cast<EarlyReply*>(data);
        if (reply->pending)
          g_cancellable_cancel(reply->cancellable);  // the operation ends, and with it the reply
        else
          delete reply;
        return G_SOURCE_REMOVE;
      },
      reply, nullptr);
  g_source_attach(reply->deadline, g_main_context_get_thread_default());
  reply->pending = true;
  g_output_stream_write_all_async(g_io_stream_get_output_stream(stream), reply->text.data(), reply->text.size(),
                                  G_PRIORITY_DEFAULT, reply->cancellable, &on_written, reply);
}

}  // namespace tessellon
