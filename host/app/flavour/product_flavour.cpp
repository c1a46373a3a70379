#include "app/flavour/flavour.h"

namespace tessellon {

const Flavour& build_flavour() {
  static const Flavour flavour{
      .single_instance_guard = true,
      .controlled_by_automation = false,
      .keep_inspector_environment = false,
      .core_dumps = false,
#ifdef TESSELLON_DEMO
      // The demo's sign-in, data and single instance never meet the real app's.
      .identifier_suffix = ".demo",
#else
      .identifier_suffix = "",
#endif
      .recovery_limits = {},
      .configure_context = {},
  };
  return flavour;
}

}  // namespace tessellon
