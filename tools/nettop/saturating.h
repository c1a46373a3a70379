#pragma once

#include <cstdint>
#include <limits>

namespace tessellon::nettop {

// a + b, or the largest count when that does not fit: a total that wrapped would fall.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace tessellon::nettop
