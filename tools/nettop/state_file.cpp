#include "state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tessellon::nettop {

std::optional<StateFile> StateFile::open(const std::string& runtime_dir) {
  if (runtime_dir.empty() || runtime_dir.front() != '/') return std::nullopt;
  struct stat netns {};
  if (stat("/proc/self/ns/net", &netns) != 0) return std::nullopt;
  const std::string path = runtime_dir + "/tessellon-nettop-" + std::to_string(netns.st_ino) + ".state";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  StateFile file(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) return std::nullopt;
  int locked;
  while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0) return std::nullopt;
  return file;
}

std::string StateFile::read() const {
  std::string text;
  char buffer[64 * 1024];
  for (off_t offset = 0;;) {
    ssize_t n = pread(fd_.get(), buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return text;
}

bool StateFile::write(std::string_view text) const {
  if (ftruncate(fd_.get(), 0) != 0) return false;
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = pwrite(fd_.get(), text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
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
