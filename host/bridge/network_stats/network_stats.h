#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace tessellon::bridge {

// Byte counters of one process as the statistics tool reports them.
struct NetworkStats {
  std::uint64_t bytes_in = 0;
  std::uint64_t bytes_out = 0;
  std::string process_name;

  bool operator==(const NetworkStats&) const = default;
};

// {"bytes_in": N, "bytes_out": N, "process_name": "..."}, keys in this order.
nlohmann::ordered_json to_json(const NetworkStats& stats);

}  // namespace tessellon::bridge
