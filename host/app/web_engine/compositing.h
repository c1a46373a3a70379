#pragma once

#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "settings/settings.h"

namespace tessellon {

// What decides the compositing mode on this machine.
struct GraphicsFacts {
  bool gpu_device = false;  // a DRM render node, or NVIDIA's device, for GL to drive
  bool software_gl_forced = false;  // LIBGL_ALWAYS_SOFTWARE, or Mesa told to use a software driver
  bool user_chose = false;  // WEBKIT_DISABLE/FORCE_COMPOSITING_MODE set: the engine follows it
};

// Reads the facts from the environment and from the device directory. Without a GPU device Mesa
// renders GL in software (llvmpipe), which is what makes compositing expensive.
GraphicsFacts read_graphics_facts(const std::string& dev_dir = "/dev");

// The acceleration policy to give the web view, or none to leave the engine its own choice
// (what the user's environment asks for).
std::optional<WebKitHardwareAccelerationPolicy> acceleration_policy(settings::CompositingPolicy policy,
                                                                    const GraphicsFacts& facts);

}  // namespace tessellon
