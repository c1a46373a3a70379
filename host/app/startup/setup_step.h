#pragma once

#include <cstdint>

namespace tessellon {

class AppWindow;
class PageServerComponent;

// Points the main window (when there is one) at the loopback page server once our own server
// listens; when its bind failed, the window keeps its first document.
void run_setup_step(AppWindow* main, const PageServerComponent& server, std::uint16_t port);

}  // namespace tessellon
