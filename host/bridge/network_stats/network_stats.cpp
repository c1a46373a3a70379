/*
 * Converts one record to JSON; the ordered type keeps insertion order, so reordering the
 * assignments would change the reply.
 */
#include "bridge/network_stats/network_stats.h"

namespace tessellon::bridge {

nlohmann::ordered_json to_json(const NetworkStats& stats) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["bytes_in"] = stats.bytes_in;
  json["bytes_out"] = stats.bytes_out;
  json["process_name"] = stats.process_name;
  return json;
}

}  // namespace tessellon::bridge
