#pragma once

#include <optional>
#include <string>

#include <webkit2/webkit2.h>

namespace tessellon {

// Where our page loads its player frames from in this launch, told to our own top-level documents
// before their scripts run as the frozen global `tessellonPlayerFrame`: {address: "<the frame
// document's address>"}, or {address: null} when the frames' listener did not bind (another
// program holds its port) and no player may start. Frames get nothing.
class PlayerFrameSetting {
 public:
  PlayerFrameSetting(WebKitUserContentManager* content_manager, const std::optional<std::string>& address);
  ~PlayerFrameSetting();
  PlayerFrameSetting(const PlayerFrameSetting&) = delete;
  PlayerFrameSetting& operator=(const PlayerFrameSetting&) = delete;

 private:
  WebKitUserContentManager* content_manager_;
  WebKitUserScript* script_;
};

// The player frame document's address for one launch: the frames' origin with the launch's key
// as its query, which the frame server requires and the frame hands back to the page.
std::string player_frame_address(std::uint16_t port, const std::string& query);

}  // namespace tessellon
