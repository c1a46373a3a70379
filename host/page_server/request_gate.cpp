#include "page_server/request_gate.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tessellon {

bool is_own_host(std::string_view host, std::uint16_t port) {
  const std::string port_text = std::to_string(port);
  if (!host.ends_with(port_text)) return false;
  host.remove_suffix(port_text.size());
  if (!host.ends_with(':')) return false;
  host.remove_suffix(1);
  std::string name(host);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name == "localhost" || name == "127.0.0.1" || name == "[::1]";
}

RequestVerdict judge_request(const RequestHead& head, std::uint16_t port, std::uint64_t max_body) {
  if (!head.host || !is_own_host(*head.host, port)) return RequestVerdict::kMisdirected;
  if (head.content_length && *head.content_length > max_body) return RequestVerdict::kTooLarge;
  return RequestVerdict::kServe;
}

}  // namespace tessellon
