#include "app/startup/application_context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "app/flavour/flavour.h"
#include "app/startup/exit_status.h"

namespace tessellon {
namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

struct BuildJob {
  std::optional<ApplicationContext> result;
};

void* build_on_thread(void* arg) {
  auto* job = static_cast<BuildJob*>(arg);
  try {
    const settings::AppSettings& app_settings = settings::compiled_settings();
    static const std::string identifier =
        std::string(app_settings.identity.identifier) + std::string(build_flavour().identifier_suffix);
    job->result = ApplicationContext{
        .settings = &app_settings,
        .identity = {app_settings.identity.product_name, app_settings.identity.version, identifier},
        .page_bundle = compiled_page_bundle(),
        .player_frame_bundle = compiled_player_frame_bundle(),
        .window_icon = app_settings.icon,
    };
  } catch (const std::exception&) {
    job->result.reset();
  }
  return nullptr;
}

}  // namespace

ApplicationContext build_application_context() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  BuildJob job;
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, &build_on_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s (os error %d)\n", std::strerror(rc), rc);
    std::exit(kExitStartupFailure);
  }
  pthread_setname_np(thread, "build-context");
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "error: the generated application context failed during creation\n");
    std::exit(kExitStartupFailure);
  }
  return *job.result;
}

}  // namespace tessellon
