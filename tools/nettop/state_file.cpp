/*
 * Holds the tool's memory in one locked file per network namespace, inside a directory that only
 * the user can enter. open checks the directory, then the file, and takes the lock last; read and
 * write then work through the same descriptor, so a run can read, update and replace the content
 * while other runs that use open wait or give up.
 */
#include "state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace tessellon::nettop {
namespace {

constexpr std::chrono::milliseconds kLockRetry{5};

bool is_private_dir(int dir_fd) {
  struct stat info {};
  // The mask includes the set-id and sticky bits, so a directory with mode 02700 is refused as
  // well as one with 0750.
  return fstat(dir_fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 07777) == 0700;
}

bool is_own_single_file(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1;
}

// flock without blocking, tried again every few milliseconds until `wait` has passed.
bool lock_within(int fd, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // The lock is tried before the deadline is looked at, so a wait of zero still gets one
    // attempt.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    // A lock held elsewhere or an interrupting signal is worth another try; other errors would not
    // go away by waiting.
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    const timespec pause{0, std::chrono::nanoseconds(kLockRetry).count()};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

std::string StateFile::name_for_this_namespace() {
  struct stat netns {};
  // stat follows the link to the namespace itself, so processes in the same namespace get the same
  // inode number and share one file name.
  if (stat("/proc/self/ns/net", &netns) != 0) return {};
  return "tessellon-nettop-" + std::to_string(netns.st_ino) + ".state";
}

std::optional<StateFile> StateFile::open(const std::string& runtime_dir, std::chrono::milliseconds lock_wait) {
  if (runtime_dir.empty() || runtime_dir.front() != '/') return std::nullopt;
  const std::string name = name_for_this_namespace();
  if (name.empty()) return std::nullopt;
  // The file is opened relative to the directory that was checked, not by its path again.
  const UniqueFd dir(::open(runtime_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || !is_private_dir(dir.get())) return std::nullopt;
  // O_NOFOLLOW makes the open fail if the name is a symbolic link. There is no O_TRUNC, because
  // the content must survive until the file has been checked and the lock is held.
  const int fd = openat(dir.get(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  StateFile file(fd);
  // A hard link to another file, or a file of another user, is never truncated or read.
  if (!is_own_single_file(fd)) return std::nullopt;
  if (!lock_within(fd, lock_wait)) return std::nullopt;
  return file;
}

std::string StateFile::read() const {
  struct stat info {};
  if (fstat(fd_.get(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) > kMaxSize) return {};
  std::string text;
  char buffer[64 * 1024];
  for (off_t offset = 0;;) {
    ssize_t n = pread(fd_.get(), buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
    // The size was taken before reading, so the limit is checked again in case the file has grown
    // since.
    if (text.size() > kMaxSize) return {};
  }
  return text;
}

bool StateFile::write(std::string_view text) const {
  // Emptied first, since a shorter text would otherwise leave the tail of the old content behind
  // it.
  if (ftruncate(fd_.get(), 0) != 0) return false;
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = pwrite(fd_.get(), text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure too, or the loop could repeat without progress.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string user_runtime_dir() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  return dir ? dir : "";
}

}  // namespace tessellon::nettop
