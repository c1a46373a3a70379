#include "app/flavour/flavour.h"

namespace tessellon {

const Flavour& build_flavour() {
  static const Flavour flavour{
      .single_instance_guard = true,
      .controlled_by_automation = false,
      .keep_inspector_environment = false,
      .recovery_limits = {},
      .core_dumps = false,
      .identifier_suffix = "",
      .configure_context = {},
  };
  return flavour;
}

}  // namespace tessellon
