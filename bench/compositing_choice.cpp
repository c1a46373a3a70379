// Prints the compositing mode the host picks on this machine ("on", "off", or "engine" when the
// environment decides), so that the nine-player bench gives its bare floor the same mode.
#include <cstdio>

#include "app/web_engine/compositing.h"
#include "settings/settings.h"

int main() {
  const auto policy = tessellon::acceleration_policy(tessellon::settings::compiled_settings().web_view.compositing,
                                                     tessellon::read_graphics_facts());
  std::puts(!policy ? "engine" : *policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER ? "off" : "on");
  return 0;
}
