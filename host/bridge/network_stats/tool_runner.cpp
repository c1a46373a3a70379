#include "bridge/network_stats/tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

}  // namespace

std::string executable_search_path() {
  if (const char* path = std::getenv("PATH")) return path;
  std::string fallback(confstr(_CS_PATH, nullptr, 0), '\0');
  confstr(_CS_PATH, fallback.data(), fallback.size());
  fallback.pop_back();  // confstr's terminating NUL
  return fallback;
}

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, const std::string& search_path,
                 std::chrono::milliseconds timeout) {
  ToolRun run;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    run.spawn_error = errno;
    return run;
  }
  Fd reader(pipe_fds[0]), writer(pipe_fds[1]);

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  Spawn child = spawn_on_path(program, argv, search_path, writer.get());
  writer.reset();
  if (child.error != 0) {
    run.spawn_error = child.error;
    return run;
  }

  // The end of the child, not of its output, ends the wait: a grandchild may
  // hold the pipe open. Without pidfds (Linux < 5.3) the pipe's end has to do.
  Fd exit_fd(static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0)));
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool exited = false, eof = false;
  while (!(exit_fd.get() >= 0 ? exited : eof)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(-child.pid, SIGKILL);
      run.timed_out = true;
      break;
    }
    pollfd watched[2];
    nfds_t count = 0;
    if (!eof) watched[count++] = {reader.get(), POLLIN, 0};
    if (exit_fd.get() >= 0) watched[count++] = {exit_fd.get(), POLLIN, 0};
    int ready = poll(watched, count, static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
      if (watched[i].revents == 0) continue;
      if (watched[i].fd == exit_fd.get()) {
        exited = true;
        continue;
      }
      if (!read_into(reader.get(), run.output)) eof = true;
    }
  }
  // What the child wrote before it ended (or was killed) is still in the pipe.
  if (!eof) {
    fcntl(reader.get(), F_SETFL, O_NONBLOCK);
    while (read_into(reader.get(), run.output)) {
    }
  }
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

}  // namespace tessellon::bridge::network_stats
