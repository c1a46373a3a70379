#pragma once

// The file in which the tool keeps its memory of sockets between runs: one per user and
// network namespace (socket counters are per namespace), in the user's runtime directory.

#include <optional>
#include <string>
#include <string_view>

#include "unique_fd.h"

namespace tessellon::nettop {

class StateFile {
 public:
  // Opens, creating it, and locks the file under runtime_dir for the caller's network
  // namespace; runs of the tool wait on each other here. Nothing when runtime_dir is not an
  // absolute path, or the file is not a regular file of this user (it is never followed
  // through a link).
  static std::optional<StateFile> open(const std::string& runtime_dir);

  std::string read() const;
  // Replaces the content.
  bool write(std::string_view text) const;

 private:
  explicit StateFile(int fd) : fd_(fd) {}
  UniqueFd fd_;
};

// $XDG_RUNTIME_DIR, or empty when it is unset.
std::string user_runtime_dir();

}  // namespace tessellon::nettop
