#pragma once

namespace tessellon {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitStartupFailure = 101;

}  // namespace tessellon
