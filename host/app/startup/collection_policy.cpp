#include "app/startup/collection_policy.h"

#include <glib.h>

namespace tessellon {

void set_collection_environment(settings::CollectionPolicy policy) {
  if (policy != settings::CollectionPolicy::kWholeHeapEachTime) return;
  g_setenv("JSC_useGenerationalGC", "0", /*overwrite=*/FALSE);
}

}  // namespace tessellon
