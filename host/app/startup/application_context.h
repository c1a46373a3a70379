#pragma once

#include <span>

#include "page_server/page_asset.h"
#include "settings/settings.h"

namespace tessellon {

// Everything the host needs, fixed at build time; read-only once built.
struct ApplicationContext {
  const settings::AppSettings* settings;
  // The settings' identity as this flavour names itself.
  settings::Identity identity;
  std::span<const PageAsset> page_bundle;
  std::span<const PageAsset> player_frame_bundle;
  settings::Icon window_icon;
};

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
// Exits the process with status 101 when the thread cannot be made or fails.
ApplicationContext build_application_context();

}  // namespace tessellon
