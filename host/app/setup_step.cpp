#include "app/setup_step.h"

#include "app/application.h"
#include "app/own_origins.h"
#include "app/page_server_component.h"

namespace tessellon {

void SetupStep::run(Application& app) const {
  AppWindow* main = app.window("main");
  if (!main) return;
  // When the bind failed (another program holds the port), the window keeps its first document
  // rather than showing whatever that other listener serves.
  if (!server_->listening()) return;
  webkit_web_view_load_uri(main->view, loopback_root_address(port_).c_str());
}

}  // namespace tessellon
