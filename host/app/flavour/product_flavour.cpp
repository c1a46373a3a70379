#include "app/flavour/flavour.h"

namespace tessellon {

const Flavour& build_flavour() {
  static const Flavour flavour{
      .single_instance_guard = true,
      .controlled_by_automation = false,
      .keep_inspector_environment = false,
      .core_dumps = false,
      .identifier_suffix = "",
      .recovery_limits = {},
      .configure_context = {},
  };
  return flavour;
}

}  // namespace tessellon
