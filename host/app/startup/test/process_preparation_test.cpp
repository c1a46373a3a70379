#include "app/startup/process_preparation.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace tessellon {
namespace {

// What a process looks like after the start step: the step changes the process for good, so each
// case runs it in a child of its own, which writes this back.
std::string prepared_process(const Flavour& flavour) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    rlimit start{};
    getrlimit(RLIMIT_CORE, &start);
    start.rlim_cur = start.rlim_max;  // dumps allowed as far as this test's parent lets them be
    setrlimit(RLIMIT_CORE, &start);
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    g_setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9999", TRUE);

    prepare_process(flavour);

    rlimit now{};
    getrlimit(RLIMIT_CORE, &now);
    // A process started afterwards, as the engine starts its own.
    g_autofree gchar* inherited = nullptr;
    const gchar* argv[] = {"/bin/sh", "-c", "ulimit -c", nullptr};
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &inherited,
                 nullptr, nullptr, nullptr);
    const bool own_core = now.rlim_cur != 0 || now.rlim_max != 0;
    const bool child_core = !inherited || g_strcmp0(g_strstrip(inherited), "0") != 0;
    const std::string seen = std::string("core ") + (own_core ? "allowed" : "none") + ", child core " +
                             (child_core ? "allowed" : "none") + ", dumpable " +
                             std::to_string(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)) + ", inspector " +
                             (g_getenv("WEBKIT_INSPECTOR_SERVER") ? "kept" : "unset");
    const ssize_t written = write(out[1], seen.data(), seen.size());
    _exit(written == static_cast<ssize_t>(seen.size()) ? 0 : 1);
  }
  close(out[1]);
  std::string seen;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return seen;
}

TEST(ProcessPreparation, TheProductDumpsNoCoreNorDoesAnyProcessItStarts) {
  EXPECT_EQ(prepared_process(build_flavour()), "core none, child core none, dumpable 0, inspector unset");
}

TEST(ProcessPreparation, AFlavourThatAllowsThemKeepsCoreDumpsAndTheInspector) {
  Flavour lenient = build_flavour();
  lenient.core_dumps = true;
  lenient.keep_inspector_environment = true;
  rlimit limit{};
  getrlimit(RLIMIT_CORE, &limit);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < (1u << 20))
    GTEST_SKIP() << "core dumps are (nearly) forbidden to this test already";
  EXPECT_EQ(prepared_process(lenient), "core allowed, child core allowed, dumpable 1, inspector kept");
}

}  // namespace
}  // namespace tessellon
