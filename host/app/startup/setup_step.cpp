#include "app/startup/setup_step.h"

#include "app/startup/page_server_component.h"
#include "app/window/app_window.h"
#include "origins/own_origins.h"

namespace tessellon {

void run_setup_step(AppWindow* main, const PageServerComponent& server, std::uint16_t port) {
  if (!main) return;
  // When the bind failed (another program holds the port), the window keeps its first document
  // rather than showing whatever that other listener serves.
  if (!server.listening()) return;
  main->load_page(loopback_root_address(port));
}

}  // namespace tessellon
