#include "app/web_engine/private_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <glib.h>

namespace tessellon {

std::string make_private_directory(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return path + ": " + std::strerror(errno);
  // Tighten through a descriptor of the directory itself, so a link swapped in at the path
  // cannot redirect the change.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return path + ": " + std::strerror(errno);
  std::string error;
  struct stat info {};
  if (fstat(fd, &info) != 0)
    error = path + ": " + std::strerror(errno);
  else if (info.st_uid != geteuid())
    error = path + ": owned by another user";
  else if ((info.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0)
    error = path + ": " + std::strerror(errno);
  close(fd);
  return error;
}

}  // namespace tessellon
