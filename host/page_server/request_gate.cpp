#include "page_server/request_gate.h"

#include <charconv>
#include <iterator>

#include "origins/own_origins.h"

namespace tessellon {

bool is_own_host(std::string_view host, std::uint16_t port) {
  // ":" and at most five digits; written in place, as a concatenated string makes GCC warn falsely.
  char suffix[8] = ":";
  const char* end = std::to_chars(suffix + 1, std::end(suffix), port).ptr;
  const std::string_view port_suffix(suffix, static_cast<std::size_t>(end - suffix));
  if (!host.ends_with(port_suffix)) return false;
  host.remove_suffix(port_suffix.size());
  // A Host header brackets an IPv6 literal, and only that; "::1:1420" names no host.
  const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  if (bracketed) host = host.substr(1, host.size() - 2);
  if (bracketed != (host.find(':') != std::string_view::npos)) return false;
  return is_loopback_host(host);
}

RequestVerdict judge_request(const RequestHead& head, std::uint16_t port, std::uint64_t max_body) {
  if (!head.host || !is_own_host(*head.host, port)) return RequestVerdict::kMisdirected;
  if (head.content_length && *head.content_length > max_body) return RequestVerdict::kTooLarge;
  return RequestVerdict::kServe;
}

}  // namespace tessellon
