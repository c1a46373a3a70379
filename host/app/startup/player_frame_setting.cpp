#include "app/startup/player_frame_setting.h"

#include <nlohmann/json.hpp>

#include "bridge/transport/bridge_script.h"
#include "origins/own_origins.h"

namespace tessellon {

PlayerFrameSetting::PlayerFrameSetting(WebKitUserContentManager* content_manager,
                                       const std::optional<std::string>& address)
    : content_manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content_manager))) {
  const nlohmann::json value = address ? nlohmann::json(*address) : nlohmann::json(nullptr);
  const std::string source = "Object.defineProperty(window, 'tessellonPlayerFrame', { value: Object.freeze({ address: " +
                             value.dump() + " }) });";
  // As the bridge's script: the top frame of our own documents only.
  script_ = bridge::new_own_document_script(source);
  webkit_user_content_manager_add_script(content_manager_, script_);
}

PlayerFrameSetting::~PlayerFrameSetting() {
  webkit_user_content_manager_remove_script(content_manager_, script_);
  webkit_user_script_unref(script_);
  g_object_unref(content_manager_);
}

std::string player_frame_address(std::uint16_t port, const std::string& query) {
  return loopback_root_address(port) + "/?" + query;
}

}  // namespace tessellon
