#include "app/startup/process_preparation.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <glib.h>

namespace tessellon {
namespace {

void forbid_core_dumps() {
  // The hard limit too, so that no child can raise it again.
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_CORE, &none) != 0)
    std::fprintf(stderr, "cannot turn core dumps off: %s\n", std::strerror(errno));
  // Not inherited across exec: the engine's processes rely on the limit above.
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
    std::fprintf(stderr, "cannot make the host non-dumpable: %s\n", std::strerror(errno));
}

}  // namespace

void prepare_process(const Flavour& flavour) {
  if (!flavour.keep_inspector_environment) {
    // Either variable makes the web engine open a remote-inspector listener.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  if (!flavour.core_dumps) forbid_core_dumps();
}

}  // namespace tessellon
