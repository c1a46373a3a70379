#include "page_server/loopback_page_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>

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

std::string request_text(std::string_view method, std::string_view target, std::string_view body = {}) {
  std::string text = std::string(method) + " " + std::string(target) +
                     " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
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
  void serve(const FixtureBundle& bundle) {
    server_.emplace(bundle.assets(), 0);
    server_->start();
    ASSERT_TRUE(server_->wait_until_bound());
    ASSERT_NE(server_->port(), 0);
  }
  uint16_t port() const { return server_->port(); }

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
      {request_text("GET", "/"), kDocument, "text/html"},
      {request_text("GET", "/assets/main-Bx1.js?v=1"), kScript, "text/javascript"},
      {request_text("POST", "/assets/main-Bx1.js", "{\"x\":1}"), kScript, "text/javascript"},
      {request_text("DELETE", "/assets/main-Bx1.js"), kScript, "text/javascript"},
      {request_text("GET", "/%69ndex.html/"), kDocument, "text/html"},
      {request_text("GET", "/channels/some-name"), kDocument, "text/html"},
      {request_text("GET", "/missing.svg"), kDocument, "image/svg+xml"},
      {request_text("GET", "http://localhost/assets/main-Bx1.js"), kScript, "text/javascript"},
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
  const auto get = exchange(port(), request_text("GET", "/assets/main-Bx1.js"));
  const auto head = exchange(port(), request_text("HEAD", "/assets/main-Bx1.js"));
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
  const auto reply = exchange(port(), request_text("GET", "/"), AF_INET6);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, kDocument);
}

TEST_F(ServedBundle, NothingToServeIsAnEmpty500) {
  FixtureBundle bundle;
  bundle.add("/assets/main-Bx1.js", kScript);
  serve(bundle);
  for (const char* method : {"GET", "POST"}) {
    const auto reply = exchange(port(), request_text(method, "/"));
    ASSERT_TRUE(reply.has_value()) << method;
    EXPECT_EQ(reply->status, 500) << method;
    EXPECT_EQ(reply->body, "") << method;
  }
  EXPECT_EQ(exchange(port(), request_text("GET", "/assets/main-Bx1.js"))->status, 200);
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
      {"GET /%zz HTTP/1.1\r\nHost: localhost\r\n\r\n", false},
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
    const auto next = exchange(port(), request_text("GET", "/"));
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
      ASSERT_TRUE(client.send_all(request_text("GET", "/large.txt")));
      if (read_headers_first) {
        EXPECT_TRUE(client.receive("\r\n\r\n").starts_with("HTTP/1.1 200"));
      }
      client.reset();
    }
    const auto next = exchange(port(), request_text("GET", "/assets/main-Bx1.js"));
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->status, 200);
    EXPECT_EQ(next->body, kScript);
  }
  const auto whole = exchange(port(), request_text("GET", "/large.txt"));
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->body.size(), large.size());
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
