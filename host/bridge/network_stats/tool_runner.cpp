#include "bridge/network_stats/tool_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib-unix.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

extern char** environ;

namespace tessellon::bridge::network_stats {
namespace {

constexpr std::size_t kOutputLimit = 16u << 20;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

struct Spawn {
  pid_t pid = -1;
  int error = 0;
};

// posix_spawn of one candidate path: stdin from /dev/null, stdout into the
// pipe, stderr dropped, no other descriptor of the host, default signal
// handling, in a process group of its own so that a kill reaches its children.
Spawn spawn_at(const std::string& path, const std::vector<std::string>& argv_text, int stdout_fd) {
  std::vector<char*> argv;
  for (const std::string& arg : argv_text) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  Spawn result;
  result.error = posix_spawn(&result.pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

// The search of execvp: the first candidate that starts wins; a candidate
// that exists but may not be run makes EACCES the answer when none starts.
Spawn spawn_on_path(const std::string& program, const std::vector<std::string>& argv, const std::string& search_path,
                    int stdout_fd) {
  if (program.find('/') != std::string::npos) return spawn_at(program, argv, stdout_fd);
  bool denied = false;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = search_path.find(':', start);
    std::string dir = search_path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    Spawn attempt = spawn_at((dir.empty() ? "." : dir) + "/" + program, argv, stdout_fd);
    if (attempt.error == 0) return attempt;
    if (attempt.error == EACCES)
      denied = true;
    else if (attempt.error != ENOENT && attempt.error != ENOTDIR)
      return attempt;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {-1, denied ? EACCES : ENOENT};
}

// One read into output; false at the end of the output or when none is waiting.
bool read_into(int fd, std::string& output) {
  char buffer[16 * 1024];
  ssize_t n;
  do {
    n = read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  output.append(buffer, std::min(static_cast<std::size_t>(n), kOutputLimit - std::min(kOutputLimit, output.size())));
  return true;
}

// One started program: its output pipe, its pidfd and its deadline, each a source on
// the caller's main context. Deletes itself once it has answered.
class ToolWatch {
 public:
  ToolWatch(pid_t pid, int reader, int exit_fd, std::chrono::milliseconds timeout, ToolDone done)
      : pid_(pid), reader_(reader), exit_fd_(exit_fd), done_(std::move(done)),
        context_(g_main_context_ref_thread_default()) {
    output_ = watch_fd(reader_.get(), &ToolWatch::on_output);
    if (exit_fd_.get() >= 0) exit_ = watch_fd(exit_fd_.get(), &ToolWatch::on_exit);
    deadline_ = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(0, timeout.count())));
    g_source_set_callback(deadline_, &ToolWatch::on_deadline, this, nullptr);
    g_source_attach(deadline_, context_);
  }
  ~ToolWatch() { g_main_context_unref(context_); }
  ToolWatch(const ToolWatch&) = delete;
  ToolWatch& operator=(const ToolWatch&) = delete;

 private:
  GSource* watch_fd(int fd, GUnixFDSourceFunc callback) {
    GSource* source = g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(source, G_SOURCE_FUNC(callback), this, nullptr);
    g_source_attach(source, context_);
    return source;
  }

  static void drop(GSource*& source) {
    if (source == nullptr) return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
  }

  static gboolean on_output(gint, GIOCondition, gpointer self) {
    auto* watch = static_cast<ToolWatch*>(self);
    if (!read_into(watch->reader_.get(), watch->run_.output)) {
      watch->eof_ = true;
      drop(watch->output_);
    }
    watch->finish_if_ended();
    return G_SOURCE_CONTINUE;  // a dropped source is already destroyed
  }

  static gboolean on_exit(gint, GIOCondition, gpointer self) {
    auto* watch = static_cast<ToolWatch*>(self);
    watch->exited_ = true;
    drop(watch->exit_);
    watch->finish_if_ended();
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_deadline(gpointer self) {
    auto* watch = static_cast<ToolWatch*>(self);
    kill(-watch->pid_, SIGKILL);
    watch->run_.timed_out = true;
    watch->finish();
    return G_SOURCE_CONTINUE;
  }

  // The end of the child, not of its output, ends the wait: a grandchild may hold
  // the pipe open. Without pidfds (Linux < 5.3) the pipe's end has to do.
  void finish_if_ended() {
    if (exit_fd_.get() >= 0 ? exited_ : eof_) finish();
  }

  void finish() {
    drop(output_);
    drop(exit_);
    drop(deadline_);
    // What the child wrote before it ended (or was killed) is still in the pipe.
    if (!eof_) {
      fcntl(reader_.get(), F_SETFL, O_NONBLOCK);
      while (read_into(reader_.get(), run_.output)) {
      }
    }
    // It has ended (or been sent SIGKILL): this wait is short.
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ToolDone done = std::move(done_);
    ToolRun run = std::move(run_);
    delete this;
    done(std::move(run));
  }

  pid_t pid_;
  Fd reader_;
  Fd exit_fd_;
  ToolDone done_;
  GMainContext* context_;
  GSource* output_ = nullptr;
  GSource* exit_ = nullptr;
  GSource* deadline_ = nullptr;
  ToolRun run_;
  bool eof_ = false;
  bool exited_ = false;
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
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    done({errno, {}, false});
    return;
  }
  Fd reader(pipe_fds[0]), writer(pipe_fds[1]);

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  Spawn child = spawn_on_path(program, argv, search_path, writer.get());
  writer.reset();
  if (child.error != 0) {
    done({child.error, {}, false});
    return;
  }
  const int exit_fd = static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0));
  new ToolWatch(child.pid, reader.release(), exit_fd, timeout, std::move(done));
}

}  // namespace tessellon::bridge::network_stats
