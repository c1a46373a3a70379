#pragma once

// The file in which the tool keeps its memory of sockets between runs: one per user and
// network namespace (socket counters are per namespace), in the user's runtime directory.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "unique_fd.h"

namespace tessellon::nettop {

class StateFile {
 public:
  // A longer file is not ours to read whole: it counts as absent, and the next write replaces it.
  static constexpr std::size_t kMaxSize = 1u << 20;
  // Runs of the tool wait on each other this long at most; then a run goes on without memory.
  static constexpr std::chrono::milliseconds kLockWait{200};

  // Opens, creating it, and locks the file under runtime_dir for the caller's network
  // namespace. Nothing when runtime_dir is not an absolute path to a directory of this user
  // with mode 0700, when the file is not a regular file of this user with one link (it is
  // never followed through a symbolic link), or when its lock stays held past lock_wait.
  static std::optional<StateFile> open(const std::string& runtime_dir,
                                       std::chrono::milliseconds lock_wait = kLockWait);

  // The file's name under runtime_dir, for this network namespace; empty when unknown.
  static std::string name_for_this_namespace();

  // The content, or empty when the file holds more than kMaxSize bytes.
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
