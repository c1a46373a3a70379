#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessellon {

// The page's two homes: the web view's private scheme and the loopback page server.
inline constexpr std::string_view kPrivateScheme = "tessellon";
inline constexpr std::string_view kLoopbackHost = "localhost";
inline constexpr std::uint16_t kPageServerPort = 1420;

// "http://localhost:1420", no trailing slash.
std::string loopback_root_address(std::uint16_t port = kPageServerPort);
// "tessellon://localhost" followed by the bundle path of the first document.
std::string private_address(std::string_view bundle_path);

// The names under which the page server is reached, as a URI gives its host: "localhost" in any
// letter case, "127.0.0.1" or "::1" (an IPv6 literal, without the brackets of its written form).
// The server listens on both loopback addresses of the name.
bool is_loopback_host(std::string_view host);

// Whether a top-level document at this address is one of ours.
bool is_own_origin(std::string_view uri, std::uint16_t port = kPageServerPort);

}  // namespace tessellon
