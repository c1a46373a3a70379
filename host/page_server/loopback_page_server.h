#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <span>
#include <string>
#include <thread>

#include "page_server/page_asset.h"
#include "page_server/server_limits.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace tessellon {

// Serves the page bundle over HTTP on the loopback addresses ("localhost": 127.0.0.1 and ::1)
// from one thread of its own. Every request, whatever its method, is answered with the resolved
// file (200, its content type, "Cache-Control: no-cache") or with an empty 500 when nothing
// resolves; with a content policy, every answer carries it as "Content-Security-Policy". Before any body is read, a request whose Host is not our loopback name and port gets
// 421 and one whose declared body exceeds the limit gets 413; a chunked body is cut off with 413
// once it passes the limit. Connections are capped and idle ones closed (ServerLimits). With a
// document query, an HTML document is served only to a request whose query is exactly that
// (403 otherwise): the address of a document that is given to one page alone.
class LoopbackPageServer {
 public:
  // `bundle` must outlive the server. Port 0 binds an ephemeral port (see port()).
  LoopbackPageServer(std::span<const PageAsset> bundle, uint16_t port, ServerLimits limits = {},
                     std::string content_policy = {}, std::string document_query = {});
  ~LoopbackPageServer();  // stops serving and joins the thread
  LoopbackPageServer(const LoopbackPageServer&) = delete;
  LoopbackPageServer& operator=(const LoopbackPageServer&) = delete;

  // Starts the serving thread (once; later calls do nothing). A failed bind is written to
  // standard error as "Unable to spawn server: <error>" and ends the thread; nothing else fails.
  void start();

  // Blocks until the bind has succeeded (true) or failed (false). False when never started.
  bool wait_until_bound();

  // The bound port once wait_until_bound() returned true; 0 before that or after a failure.
  uint16_t port() const { return bound_port_.load(); }

 private:
  void serve();

  std::span<const PageAsset> bundle_;
  uint16_t requested_port_;
  ServerLimits limits_;
  std::string content_policy_;
  std::string document_query_;
  std::atomic<uint16_t> bound_port_{0};
  std::promise<bool> bind_result_;
  std::shared_future<bool> bound_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace tessellon
