#pragma once

#include <string>

namespace tessellon {

// Makes `path` a directory that only its owner can enter (0700), creating it and any missing
// parents (those also 0700, as the XDG base directories should be) or tightening one that exists.
// The web engine keeps cookies, storage and cache records there; a symbolic link at the path is
// not followed. Returns the system's error text, empty on success.
std::string make_private_directory(const std::string& path);

}  // namespace tessellon
