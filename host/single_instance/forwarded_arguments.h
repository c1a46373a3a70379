#pragma once

#include <optional>
#include <string>
#include <vector>

#include <glib.h>

namespace tessellon {

// A second launch's command line passes at most this many arguments (the program path
// included), each of at most this many bytes; nothing that names channels needs more.
inline constexpr std::size_t kMaxForwardedArguments = 20;
inline constexpr std::size_t kMaxForwardedArgumentBytes = 200;

// The arguments of a forwarded command line (a GVariant of type "as"), measured before any is
// copied: none at all when there are too many (the call is dropped whole), and without those
// that are too long (a program path that is too long leaves an empty first argument). Either is reported in one line on standard error, however many there were.
std::optional<std::vector<std::string>> forwarded_arguments(GVariant* argv);

}  // namespace tessellon
