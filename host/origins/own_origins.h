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

// Whether a top-level document at this address is one of ours.
bool is_own_origin(std::string_view uri, std::uint16_t port = kPageServerPort);

}  // namespace tessellon
