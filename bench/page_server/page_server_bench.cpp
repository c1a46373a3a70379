// page_server_bench [clients] [requests per client]
//
// Serves the compiled page bundle on an ephemeral loopback port and has `clients` keep-alive
// connections each fetch the page's largest script (the main module) `requests` times at once,
// then prints the latency median and 95th percentile and the request rate.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "page_server/loopback_page_server.h"

namespace {

using Clock = std::chrono::steady_clock;

int connect_to(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// One request on a keep-alive connection; false on any failure or a status other than 200.
bool fetch(int fd, const std::string& request, std::string& buffer) {
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    return false;
  }
  buffer.clear();
  char chunk[65536];
  size_t header_end = std::string::npos;
  size_t total = 0;
  for (;;) {
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(got));
    if (header_end == std::string::npos) {
      header_end = buffer.find("\r\n\r\n");
      if (header_end == std::string::npos) continue;
      if (!buffer.starts_with("HTTP/1.1 200")) return false;
      const size_t length = buffer.find("Content-Length: ");
      if (length == std::string::npos || length > header_end) return false;
      total = header_end + 4 + std::strtoul(buffer.c_str() + length + 16, nullptr, 10);
    }
    if (buffer.size() >= total) return buffer.size() == total;
  }
}

double percentile(std::vector<double>& values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(fraction * (values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  const int clients = argc > 1 ? std::atoi(argv[1]) : 8;
  const int requests = argc > 2 ? std::atoi(argv[2]) : 200;
  if (clients <= 0 || requests <= 0) {
    std::fprintf(stderr, "usage: page_server_bench [clients > 0] [requests per client > 0]\n");
    return 2;
  }

  const auto bundle = tessellon::compiled_page_bundle();
  const tessellon::PageAsset* main_module = nullptr;
  for (const tessellon::PageAsset& asset : bundle) {
    if (asset.path.ends_with(".js") && (!main_module || asset.data.size() > main_module->data.size())) {
      main_module = &asset;
    }
  }
  if (!main_module) {
    std::fprintf(stderr, "the bundle holds no script\n");
    return 1;
  }

  tessellon::LoopbackPageServer server(bundle, 0);
  server.start();
  if (!server.wait_until_bound()) return 1;
  const std::string request = "GET " + std::string(main_module->path) +
                              " HTTP/1.1\r\nHost: localhost:" + std::to_string(server.port()) + "\r\n\r\n";

  std::vector<std::vector<double>> latencies(clients);
  std::vector<int> failures(clients, 0);
  std::vector<std::thread> threads;
  const auto started = Clock::now();
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      const int fd = connect_to(server.port());
      std::string buffer;
      for (int r = 0; r < requests; ++r) {
        const auto before = Clock::now();
        if (fd < 0 || !fetch(fd, request, buffer)) {
          ++failures[c];
          continue;
        }
        latencies[c].push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
      }
      if (fd >= 0) close(fd);
    });
  }
  for (auto& thread : threads) thread.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

  std::vector<double> all;
  for (const auto& each : latencies) all.insert(all.end(), each.begin(), each.end());
  int failed = 0;
  for (const int f : failures) failed += f;
  if (all.empty()) {
    std::fprintf(stderr, "every request failed\n");
    return 1;
  }
  std::printf("page server: %s (%zu bytes compressed), %d clients x %d requests\n",
              std::string(main_module->path).c_str(), main_module->data.size(), clients, requests);
  std::printf("latency median %.2f ms, p95 %.2f ms; %.0f requests/s; %d failed\n",
              percentile(all, 0.5), percentile(all, 0.95), all.size() / elapsed, failed);
  return failed == 0 ? 0 : 1;
}
