#include "app/web_engine/compositing.h"

#include <glib.h>

#include <cstdlib>
#include <string_view>

namespace tessellon {
namespace {

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

bool has_gpu_device(const std::string& dev_dir) {
  // NVIDIA's own driver drives GL through its device files even without a render node.
  if (g_file_test((dev_dir + "/nvidia0").c_str(), G_FILE_TEST_EXISTS)) return true;
  GDir* dir = g_dir_open((dev_dir + "/dri").c_str(), 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir))
    if (std::string_view(name).starts_with("renderD")) found = true;
  g_dir_close(dir);
  return found;
}

bool software_driver_forced() {
  const char* always_software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (always_software && *always_software && std::string_view(always_software) != "0") return true;
  const char* gallium = std::getenv("GALLIUM_DRIVER");
  if (!gallium) return false;
  const std::string_view driver(gallium);
  return driver == "llvmpipe" || driver == "softpipe" || driver == "swr";
}

}  // namespace

GraphicsFacts read_graphics_facts(const std::string& dev_dir) {
  return {
      .gpu_device = has_gpu_device(dev_dir),
      .software_gl_forced = software_driver_forced(),
      .user_chose = set("WEBKIT_DISABLE_COMPOSITING_MODE") || set("WEBKIT_FORCE_COMPOSITING_MODE"),
  };
}

std::optional<WebKitHardwareAccelerationPolicy> acceleration_policy(settings::CompositingPolicy policy,
                                                                    const GraphicsFacts& facts) {
  if (facts.user_chose) return std::nullopt;
  switch (policy) {
    case settings::CompositingPolicy::kAlways:
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    case settings::CompositingPolicy::kNever:
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    case settings::CompositingPolicy::kOffWithSoftwareGl:
      return facts.gpu_device && !facts.software_gl_forced ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  }
  return std::nullopt;
}

}  // namespace tessellon
