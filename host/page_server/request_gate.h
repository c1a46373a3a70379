#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessellon {

// What the page server does with a request once its headers are in, before any body is read.
enum class RequestVerdict {
  kServe,
  kMisdirected,  // 421: the Host is not our own loopback name and port (a rebinding page)
  kTooLarge,     // 413: the body would exceed the limit
};

struct RequestHead {
  std::optional<std::string_view> host;           // the Host header, when present
  std::optional<std::uint64_t> content_length;   // when the body has a declared length
};

// A Host header naming one of our loopback hosts ("localhost" in any letter case, "127.0.0.1" or
// "[::1]") with exactly our port.
bool is_own_host(std::string_view host, std::uint16_t port);

RequestVerdict judge_request(const RequestHead& head, std::uint16_t port, std::uint64_t max_body);

}  // namespace tessellon
