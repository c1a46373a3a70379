#include "bridge/network_stats/tool_runner.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "gobject/gobject_handles.h"

namespace tessellon::bridge::network_stats {
namespace {

constexpr std::size_t kOutputLimit = 16u << 20;
constexpr std::size_t kReadSize = 16 * 1024;

// The errno behind a failed spawn, for the "(os error N)" of the refusal.
int spawn_errno(const GError* error) {
  if (error->domain != G_SPAWN_ERROR) return EIO;
  switch (error->code) {
    case G_SPAWN_ERROR_ACCES: return EACCES;
    case G_SPAWN_ERROR_PERM: return EPERM;
    case G_SPAWN_ERROR_TOO_BIG: return E2BIG;
    case G_SPAWN_ERROR_NOEXEC: return ENOEXEC;
    case G_SPAWN_ERROR_NAMETOOLONG: return ENAMETOOLONG;
    case G_SPAWN_ERROR_NOENT: return ENOENT;
    case G_SPAWN_ERROR_NOMEM: return ENOMEM;
    case G_SPAWN_ERROR_NOTDIR: return ENOTDIR;
    case G_SPAWN_ERROR_LOOP: return ELOOP;
    case G_SPAWN_ERROR_TXTBUSY: return ETXTBSY;
    case G_SPAWN_ERROR_IO: return EIO;
    case G_SPAWN_ERROR_NFILE: return ENFILE;
    case G_SPAWN_ERROR_MFILE: return EMFILE;
    case G_SPAWN_ERROR_INVAL: return EINVAL;
    case G_SPAWN_ERROR_ISDIR: return EISDIR;
    case G_SPAWN_ERROR_LIBBAD: return ELIBBAD;
    case G_SPAWN_ERROR_FORK: return EAGAIN;
    default: return EIO;
  }
}

struct Located {
  std::string path;
  int error = 0;  // ENOENT, or EACCES when a candidate exists but may not be run
};

// The search of execvp over search_path rather than this process's PATH, which the child
// keeps: the first executable regular file wins; a program holding a "/" is taken as it is.
Located locate(const std::string& program, const std::string& search_path) {
  if (program.find('/') != std::string::npos) return {program, 0};
  bool denied = false;
  for (std::size_t start = 0;;) {
    const std::size_t end = search_path.find(':', start);
    const std::string dir = search_path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      if (access(candidate.c_str(), X_OK) == 0) return {candidate, 0};
      denied = true;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {{}, denied ? EACCES : ENOENT};
}

// In the child before exec: a process group of its own, so that the kill reaches whatever
// it starts, and no signal blocked that the host blocks.
void child_setup(gpointer) {
  setpgid(0, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// One started program. Its output is read as it comes (bounded, which communicate_async is
// not); its end, not the end of its output, ends the wait, since a grandchild may hold the pipe
// open; the deadline kills its process group. Whatever is still in the pipe then is kept.
class ToolWatch : public std::enable_shared_from_this<ToolWatch> {
 public:
  ToolWatch(GSubprocess* process, std::chrono::milliseconds timeout, ToolDone done)
      : process_(ObjectRef<GSubprocess>::adopt(process)),
        output_(G_POLLABLE_INPUT_STREAM(g_subprocess_get_stdout_pipe(process))),
        cancellable_(ObjectRef<GCancellable>::adopt(g_cancellable_new())),
        timeout_(timeout),
        done_(std::move(done)),
        context_(g_main_context_ref_thread_default()) {}
  ~ToolWatch() {
    g_main_context_unref(context_);
  }
  ToolWatch(const ToolWatch&) = delete;
  ToolWatch& operator=(const ToolWatch&) = delete;

  void start() {
    // The wait holds the watch: sources point at it without a reference and are destroyed
    // before it answers.
    g_subprocess_wait_async(process_.get(), cancellable_.get(), &ToolWatch::on_exit, new std::shared_ptr<ToolWatch>(shared_from_this()));
    reader_ = g_pollable_input_stream_create_source(output_, nullptr);
    g_source_set_callback(reader_, G_SOURCE_FUNC(&ToolWatch::on_output), this, nullptr);
    g_source_attach(reader_, context_);
    deadline_ = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(0, timeout_.count())));
    g_source_set_callback(deadline_, &ToolWatch::on_deadline, this, nullptr);
    g_source_attach(deadline_, context_);
  }

 private:
  static void drop(GSource*& source) {
    if (source == nullptr) return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
  }

  // Reads what is waiting; false at the end of the output, on an error or when none waits.
  bool read_some() {
    char buffer[kReadSize];
    g_autoptr(GError) error = nullptr;
    const gssize n =
        g_pollable_input_stream_read_nonblocking(output_, buffer, sizeof buffer, nullptr, &error);
    if (n < 0) return false;  // would block, or the pipe failed: nothing more to read now
    if (n == 0) {
      eof_ = true;
      return false;
    }
    const std::size_t room = kOutputLimit - std::min(kOutputLimit, run_.output.size());
    run_.output.append(buffer, std::min(static_cast<std::size_t>(n), room));
    return true;
  }

  static gboolean on_output(GObject*, gpointer self) {
    auto* watch = static_cast<ToolWatch*>(self);
    while (watch->read_some()) {
    }
    if (watch->eof_) drop(watch->reader_);
    return G_SOURCE_CONTINUE;  // a dropped source is already destroyed
  }

  static void on_exit(GObject*, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::shared_ptr<ToolWatch>> watch(static_cast<std::shared_ptr<ToolWatch>*>(data));
    // Cancelled after the deadline answered; the status is not looked at.
    g_autoptr(GError) error = nullptr;
    g_subprocess_wait_finish((*watch)->process_.get(), result, &error);
    if (!(*watch)->answered_) (*watch)->finish();
  }

  static gboolean on_deadline(gpointer self) {
    auto* watch = static_cast<ToolWatch*>(self);
    if (const gchar* pid = g_subprocess_get_identifier(watch->process_.get())) kill(-std::atoi(pid), SIGKILL);
    watch->run_.timed_out = true;
    // Held across finish: the wait may drop the last reference once it is cancelled.
    const std::shared_ptr<ToolWatch> keep = watch->shared_from_this();
    watch->finish();
    return G_SOURCE_CONTINUE;  // finish destroyed it
  }

  void finish() {
    answered_ = true;
    drop(reader_);
    drop(deadline_);
    // What the child wrote before it ended (or was killed) is still in the pipe.
    while (!eof_ && read_some()) {
    }
    g_cancellable_cancel(cancellable_.get());
    ToolDone done = std::move(done_);
    done(std::move(run_));
  }

  ObjectRef<GSubprocess> process_;
  GPollableInputStream* output_;  // owned by process_
  ObjectRef<GCancellable> cancellable_;
  std::chrono::milliseconds timeout_;
  ToolDone done_;
  GMainContext* context_;
  GSource* reader_ = nullptr;
  GSource* deadline_ = nullptr;
  ToolRun run_;
  bool eof_ = false;
  bool answered_ = false;
};

}  // namespace

std::string executable_search_path() {
  if (const char* path = std::getenv("PATH")) return path;
  std::string fallback(confstr(_CS_PATH, nullptr, 0), '\0');
  confstr(_CS_PATH, fallback.data(), fallback.size());
  fallback.pop_back();  // confstr's terminating NUL
  return fallback;
}

void start_tool(const std::string& program, const std::vector<std::string>& args, const std::string& search_path,
                std::chrono::milliseconds timeout, ToolDone done) {
  const Located located = locate(program, search_path);
  if (located.error != 0) {
    done({located.error, {}, false});
    return;
  }
  std::vector<const gchar*> argv{located.path.c_str()};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);

  g_autoptr(GSubprocessLauncher) launcher = g_subprocess_launcher_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  g_subprocess_launcher_set_stdin_file_path(launcher, "/dev/null");
  g_subprocess_launcher_set_child_setup(launcher, &child_setup, nullptr, nullptr);
  g_autoptr(GError) error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  if (process == nullptr) {
    done({spawn_errno(error), {}, false});
    return;
  }
  std::make_shared<ToolWatch>(process, timeout, std::move(done))->start();
}

}  // namespace tessellon::bridge::network_stats
