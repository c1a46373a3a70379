#include "page_server/loopback_page_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixture_bundle.h"

namespace tessellon {
namespace {

using testing::FixtureBundle;

const std::string kDocument = "<!DOCTYPE html>\n<html><head><title>doc</title></head></html>\n";
const std::string kScript = "const tag = '<script>';\nexport { tag };\n";

class Socket {
 public:
  explicit Socket(int family) : fd_(::socket(family, SOCK_STREAM, 0)) {
    // Guard against a hang if the server never answers; no test waits on this.
    timeval guard{30, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  }
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

  bool connect_loopback(uint16_t port, int family = AF_INET) {
    if (family == AF_INET6) {
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      address.sin6_port = htons(port);
      address.sin6_addr = in6addr_loopback;
      return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }

  bool send_all(std::string_view data) {
    while (!data.empty()) {
      const ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  // Reads until the peer closes, or until `stop` appears when given.
  std::string receive(std::string_view stop = {}) {
    std::string data;
    char buffer[4096];
    for (;;) {
      if (!stop.empty() && data.find(stop) != std::string::npos) return data;
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) return data;
      data.append(buffer, static_cast<size_t>(got));
    }
  }

  // Drops the connection with a reset, as a client that goes away mid-answer does.
  void reset() {
    linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;

  std::string header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? "<absent>" : found->second;
  }
};

std::optional<Reply> parse_reply(const std::string& raw) {
  const size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos || !raw.starts_with("HTTP/1.")) return std::nullopt;
  Reply reply;
  reply.status = std::stoi(raw.substr(raw.find(' ') + 1, 3));
  size_t line = raw.find("\r\n") + 2;
  while (line < end + 2) {
    const size_t next = raw.find("\r\n", line);
    const std::string header = raw.substr(line, next - line);
    const size_t colon = header.find(':');
    std::string name = header.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    reply.headers[name] = header.substr(header.find_first_not_of(' ', colon + 1));
    line = next + 2;
  }
  reply.body = raw.substr(end + 4);
  return reply;
}

std::string request_text(uint16_t port, std::string_view method, std::string_view target,
                         std::string_view body = {}) {
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: localhost:" +
                     std::to_string(port) + "\r\nConnection: close\r\n";
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + std::string(body);
}

std::optional<Reply> exchange(uint16_t port, const std::string& request, int family = AF_INET) {
  Socket socket(family);
  if (!socket.connect_loopback(port, family) || !socket.send_all(request)) return std::nullopt;
  return parse_reply(socket.receive());
}

class ServedBundle : public ::testing::Test {
 protected:
  void serve(const FixtureBundle& bundle, ServerLimits limits = {}) {
    server_.emplace(bundle.assets(), 0, limits);
    server_->start();
    ASSERT_TRUE(server_->wait_until_bound());
    ASSERT_NE(server_->port(), 0);
  }
  uint16_t port() const { return server_->port(); }
  std::string request(std::string_view method, std::string_view target, std::string_view body = {}) const {
    return request_text(port(), method, target, body);
  }

  std::optional<LoopbackPageServer> server_;
};

FixtureBundle page_bundle() {
  FixtureBundle bundle;
  bundle.add("/index.html", kDocument).add("/assets/main-Bx1.js", kScript);
  return bundle;
}

TEST_F(ServedBundle, AnswersEveryMethodWithTheResolvedFile) {
  const FixtureBundle bundle = page_bundle();
  serve(bundle);
  const struct {
    std::string request;
    const std::string& body;
    const char* type;
  } cases[] = {
      {request("GET", "/"), kDocument, "text/html"},
      {request("GET", "/assets/main-Bx1.js?v=1"), kScript, "text/javascript"},
      {request("POST", "/assets/main-Bx1.js", "{\"x\":1}"), kScript, "text/javascript"},
      {request("DELETE", "/assets/main-Bx1.js"), kScript, "text/javascript"},
      {request("GET", "/%69ndex.html/"), kDocument, "text/html"},
      {request("GET", "/channels/some-name"), kDocument, "text/html"},
      {request("GET", "/missing.svg"), kDocument, "image/svg+xml"},
      {request("GET", "http://localhost/assets/main-Bx1.js"), kScript, "text/javascript"},
  };
  for (const auto& c : cases) {
    const auto reply = exchange(port(), c.request);
    ASSERT_TRUE(reply.has_value()) << c.request;
    EXPECT_EQ(reply->status, 200) << c.request;
    EXPECT_EQ(reply->body, c.body) << c.request;
    EXPECT_EQ(reply->header("content-type"), c.type) << c.request;
    EXPECT_EQ(reply->header("cache-control"), "no-cache") << c.request;
    EXPECT_EQ(reply->headers.count("content-security-policy"), 0u) << c.request;
  }
}

TEST_F(ServedBundle, HeadGetsTheHeadersOfGetWithoutABody) {
  const FixtureBundle bundle = page_bundle();
  serve(bundle);
  const auto get = exchange(port(), request("GET", "/assets/main-Bx1.js"));
  const auto head = exchange(port(), request("HEAD", "/assets/main-Bx1.js"));
  ASSERT_TRUE(get.has_value());
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->status, get->status);
  EXPECT_EQ(head->body, "");
  for (const char* name : {"content-type", "cache-control", "content-length"}) {
    EXPECT_EQ(head->header(name), get->header(name)) << name;
  }
  EXPECT_EQ(get->header("content-length"), std::to_string(kScript.size()));
}

TEST_F(ServedBundle, ListensOnIpv6LoopbackToo) {
  if (Socket probe(AF_INET6); probe.fd() < 0) GTEST_SKIP() << "no IPv6 here";
  const FixtureBundle bundle = page_bundle();
  serve(bundle);
  const auto reply = exchange(port(), request("GET", "/"), AF_INET6);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, kDocument);
}

TEST_F(ServedBundle, NothingToServeIsAnEmpty500) {
  FixtureBundle bundle;
  bundle.add("/assets/main-Bx1.js", kScript);
  serve(bundle);
  for (const char* method : {"GET", "POST"}) {
    const auto reply = exchange(port(), request(method, "/"));
    ASSERT_TRUE(reply.has_value()) << method;
    EXPECT_EQ(reply->status, 500) << method;
    EXPECT_EQ(reply->body, "") << method;
  }
  EXPECT_EQ(exchange(port(), request("GET", "/assets/main-Bx1.js"))->status, 200);
}

TEST_F(ServedBundle, MalformedRequestsAreRefusedAndServingGoesOn) {
  const FixtureBundle bundle = page_bundle();
  serve(bundle);
  const struct {
    std::string request;
    bool ends_early;  // the client stops sending before the request is complete
  } cases[] = {
      {"NONSENSE\r\n\r\n", false},
      {"GET\r\n\r\n", false},
      {"GET / HTTP/7.0\r\n\r\n", false},
      {std::string("\x01\x02\x03\xff\x00 / HTTP/1.1\r\n\r\n", 20), false},
      {"GET /%zz HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) + "\r\n\r\n", false},
      {"GET /index.ht", true},
      {"GET / HTTP/1.1\r\nHost: local", true},
  };
  for (const auto& c : cases) {
    Socket socket(AF_INET);
    ASSERT_TRUE(socket.connect_loopback(port()));
    ASSERT_TRUE(socket.send_all(c.request));
    if (c.ends_early) shutdown(socket.fd(), SHUT_WR);
    const auto reply = parse_reply(socket.receive("\r\n\r\n"));
    // A client error or no answer at all; never a served file.
    if (reply) {
      EXPECT_GE(reply->status, 400) << c.request;
      EXPECT_LT(reply->status, 600) << c.request;
    }
    const auto next = exchange(port(), request("GET", "/"));
    ASSERT_TRUE(next.has_value()) << c.request;
    EXPECT_EQ(next->status, 200) << c.request;
    EXPECT_EQ(next->body, kDocument) << c.request;
  }
}

TEST_F(ServedBundle, AClientLeavingMidAnswerDoesNotDisturbLaterRequests) {
  // Far larger than any socket buffer, so the server is still writing when the client goes.
  const std::string large(32 << 20, 'x');
  FixtureBundle bundle = page_bundle();
  bundle.add("/large.txt", large);
  serve(bundle);

  for (const bool read_headers_first : {true, false}) {
    {
      Socket client(AF_INET);
      const int small = 4096;
      setsockopt(client.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      ASSERT_TRUE(client.connect_loopback(port()));
      ASSERT_TRUE(client.send_all(request("GET", "/large.txt")));
      if (read_headers_first) {
        EXPECT_TRUE(client.receive("\r\n\r\n").starts_with("HTTP/1.1 200"));
      }
      client.reset();
    }
    const auto next = exchange(port(), request("GET", "/assets/main-Bx1.js"));
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->status, 200);
    EXPECT_EQ(next->body, kScript);
  }
  const auto whole = exchange(port(), request("GET", "/large.txt"));
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->body.size(), large.size());
}


// Whether the peer has closed the connection, waiting at most the socket's receive guard.
bool closed_by_server(Socket& socket) {
  char byte;
  for (;;) {
    const ssize_t got = ::recv(socket.fd(), &byte, 1, 0);
    if (got == 0) return true;
    if (got < 0) return errno == ECONNRESET;
  }
}

TEST_F(ServedBundle, KeepsTheConnectionOpenForTheNextRequest) {
  const FixtureBundle bundle = page_bundle();
  serve(bundle);
  Socket client(AF_INET);
  ASSERT_TRUE(client.connect_loopback(port()));
  const std::string get = "GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) + "\r\n\r\n";
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(client.send_all(get)) << i;
    EXPECT_TRUE(client.receive(kDocument).ends_with(kDocument)) << i;
  }
}

TEST_F(ServedBundle, RefusesRequestsForAnyOtherHostWith421) {
  const FixtureBundle bundle = page_bundle();
  serve(bundle);
  const std::string port_text = std::to_string(port());
  const struct {
    std::string host_line;  // empty: no Host header at all
    int status;
  } cases[] = {
      {"Host: localhost:" + port_text, 200},
      {"Host: 127.0.0.1:" + port_text, 200},
      {"Host: [::1]:" + port_text, 200},
      {"Host: rebound.example:" + port_text, 421},
      {"Host: localhost:1", 421},
      {"Host: localhost", 421},
      {"", 421},
  };
  for (const auto& c : cases) {
    const std::string version = c.host_line.empty() ? "HTTP/1.0" : "HTTP/1.1";
    const std::string head = c.host_line.empty() ? "" : c.host_line + "\r\n";
    const auto reply = exchange(port(), "GET / " + version + "\r\n" + head + "Connection: close\r\n\r\n");
    ASSERT_TRUE(reply.has_value()) << c.host_line;
    EXPECT_EQ(reply->status, c.status) << c.host_line;
    if (c.status == 421) {
      EXPECT_EQ(reply->body, "") << c.host_line;
    }
  }
}

TEST_F(ServedBundle, RefusesADeclaredBodyOverTheLimitWith413WithoutReadingIt) {
  const FixtureBundle bundle = page_bundle();
  serve(bundle, {.max_body = 1000});
  // Only the head is ever sent: the answer comes without the server waiting for the body.
  for (const char* length : {"1001", "1073741824", "18446744073709551615"}) {
    Socket client(AF_INET);
    ASSERT_TRUE(client.connect_loopback(port()));
    ASSERT_TRUE(client.send_all("POST / HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) +
                                "\r\nContent-Length: " + length + "\r\n\r\n"));
    const auto reply = parse_reply(client.receive());  // the server closes after answering
    ASSERT_TRUE(reply.has_value()) << length;
    EXPECT_EQ(reply->status, 413) << length;
    EXPECT_EQ(reply->header("connection"), "close");
  }
  const auto small = exchange(port(), request("POST", "/", std::string(1000, 'x')));
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->status, 200);
  EXPECT_EQ(small->body, kDocument);
}

TEST_F(ServedBundle, CutsOffAChunkedBodyOnceItPassesTheLimit) {
  const FixtureBundle bundle = page_bundle();
  serve(bundle, {.max_body = 1000});
  const std::string head = "POST / HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) +
                           "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  {
    Socket client(AF_INET);
    ASSERT_TRUE(client.connect_loopback(port()));
    ASSERT_TRUE(client.send_all(head + "1f4\r\n" + std::string(500, 'x') + "\r\n1f4\r\n" + std::string(500, 'x') +
                                "\r\n1f4\r\n" + std::string(500, 'x') + "\r\n"));
    const auto reply = parse_reply(client.receive());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 413);
  }
  Socket client(AF_INET);
  ASSERT_TRUE(client.connect_loopback(port()));
  ASSERT_TRUE(client.send_all(head + "1f4\r\n" + std::string(500, 'x') + "\r\n0\r\n\r\n"));
  const auto reply = parse_reply(client.receive());
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200);
}

TEST_F(ServedBundle, ClosesConnectionsThatMakeNoProgress) {
  const FixtureBundle bundle = page_bundle();
  serve(bundle, {.idle_timeout = std::chrono::milliseconds(200)});
  Socket silent(AF_INET), trickling(AF_INET), kept_alive(AF_INET);
  ASSERT_TRUE(silent.connect_loopback(port()));
  ASSERT_TRUE(trickling.connect_loopback(port()));
  ASSERT_TRUE(trickling.send_all("GET / HTTP/1.1\r\nHost: local"));
  ASSERT_TRUE(kept_alive.connect_loopback(port()));
  ASSERT_TRUE(kept_alive.send_all("GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(port()) + "\r\n\r\n"));
  EXPECT_TRUE(kept_alive.receive(kDocument).ends_with(kDocument));
  EXPECT_TRUE(closed_by_server(silent));
  EXPECT_TRUE(closed_by_server(trickling));
  EXPECT_TRUE(closed_by_server(kept_alive)) << "an idle keep-alive connection is closed too";
}

TEST_F(ServedBundle, AFloodOfIdleAndSlowConnectionsNeverLocksThePageOut) {
  const FixtureBundle bundle = page_bundle();
  serve(bundle, {.max_connections = 8});
  std::vector<std::unique_ptr<Socket>> flood;
  for (int i = 0; i < 200; ++i) {
    flood.push_back(std::make_unique<Socket>(AF_INET));
    ASSERT_TRUE(flood.back()->connect_loopback(port()));
    if (i % 2) {
      ASSERT_TRUE(flood.back()->send_all("GET / HTTP/1.1\r\nHost: lo"));
    }
  }
  for (int i = 0; i < 5; ++i) {
    const auto reply = exchange(port(), request("GET", "/"));
    ASSERT_TRUE(reply.has_value()) << i;
    EXPECT_EQ(reply->status, 200) << i;
  }
  // The server made room by closing the flood's oldest connections.
  int closed = 0;
  for (auto& socket : flood) {
    pollfd watched{socket->fd(), POLLIN, 0};
    if (poll(&watched, 1, 0) == 1 && (watched.revents & (POLLIN | POLLHUP))) ++closed;
  }
  EXPECT_GE(closed, 150) << "the cap held " << 200 - closed << " open";
}

// Fills this process's descriptor table, as a flood of connections does at the soft limit.
class DescriptorsExhausted {
 public:
  DescriptorsExhausted() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = 256;
    setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
  }
  ~DescriptorsExhausted() {
    release();
    setrlimit(RLIMIT_NOFILE, &saved_);
  }
  // Frees room for n more descriptors.
  void make_room(int n) {
    for (; n > 0 && !held_.empty(); --n) {
      close(held_.back());
      held_.pop_back();
    }
  }
  void release() { make_room(static_cast<int>(held_.size())); }

 private:
  rlimit saved_{};
  std::vector<int> held_;
};

TEST_F(ServedBundle, AcceptingGoesOnAfterTheDescriptorsRanOut) {
  const FixtureBundle bundle = page_bundle();
  serve(bundle);
  // Standard error goes to a pipe, so that the server's report is an event to wait for.
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  const int saved_stderr = dup(STDERR_FILENO);
  dup2(report[1], STDERR_FILENO);
  std::string said;
  {
    DescriptorsExhausted exhausted;
    exhausted.make_room(1);
    Socket client(AF_INET);  // takes the last descriptor: the server's accept has none
    ASSERT_TRUE(client.connect_loopback(port()));
    ASSERT_TRUE(client.send_all(request("GET", "/")));
    while (said.find('\n') == std::string::npos) {
      pollfd watched{report[0], POLLIN, 0};
      ASSERT_EQ(poll(&watched, 1, 20000), 1) << "the server never reported the failed accept";
      char buffer[512];
      const ssize_t got = read(report[0], buffer, sizeof buffer);
      ASSERT_GT(got, 0);
      said.append(buffer, static_cast<size_t>(got));
    }
    exhausted.release();
    const auto reply = parse_reply(client.receive());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 200);
  }
  dup2(saved_stderr, STDERR_FILENO);
  close(saved_stderr);
  close(report[0]);
  close(report[1]);
  EXPECT_TRUE(said.starts_with("Page server: Error accepting connection: Too many open files; trying again")) << said;
  const auto later = exchange(port(), request("GET", "/"));
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->status, 200);
}

TEST(LoopbackPageServer, BindFailureIsReportedAndEndsTheServer) {
  Socket holder(AF_INET);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder.fd(), 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(holder.fd(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  const uint16_t taken = ntohs(address.sin_port);

  const FixtureBundle bundle = page_bundle();
  ::testing::internal::CaptureStderr();
  {
    LoopbackPageServer server(bundle.assets(), taken);
    server.start();
    EXPECT_FALSE(server.wait_until_bound());
    EXPECT_EQ(server.port(), 0);
  }
  const std::string output = ::testing::internal::GetCapturedStderr();
  const std::string prefix = "Unable to spawn server: ";
  EXPECT_TRUE(output.starts_with(prefix)) << output;
  EXPECT_GT(output.size(), prefix.size() + 1) << "no system error in: " << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_TRUE(output.ends_with("\n")) << output;
}

TEST(LoopbackPageServer, NotStartedReportsNoBind) {
  const FixtureBundle bundle = page_bundle();
  LoopbackPageServer server(bundle.assets(), 0);
  EXPECT_FALSE(server.wait_until_bound());
  EXPECT_EQ(server.port(), 0);
}

}  // namespace
}  // namespace tessellon
