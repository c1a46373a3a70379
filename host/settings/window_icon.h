#pragma once

#include "settings/settings.h"

namespace tessellon::settings {

// The 32 x 32 window icon: a 3 x 3 grid of purple tiles on a dark rounded square.
Icon window_icon();

}  // namespace tessellon::settings
