#include "single_instance/forwarded_arguments.h"

#include <cstdio>

namespace tessellon {

std::optional<std::vector<std::string>> forwarded_arguments(GVariant* argv) {
  const gsize count = g_variant_n_children(argv);
  if (count > kMaxForwardedArguments) {
    std::fprintf(stderr, "A second launch passed %zu arguments, more than %zu: ignored\n", static_cast<std::size_t>(count),
                 kMaxForwardedArguments);
    return std::nullopt;
  }
  std::vector<std::string> arguments;
  std::size_t too_long = 0;
  for (gsize i = 0; i < count; ++i) {
    GVariant* child = g_variant_get_child_value(argv, i);
    gsize length = 0;
    const gchar* text = g_variant_get_string(child, &length);
    if (length > kMaxForwardedArgumentBytes) {
      ++too_long;
      // The program path is never read, but the arguments after it are told apart by its place.
      if (i == 0) arguments.emplace_back();
    } else {
      arguments.emplace_back(text, length);
    }
    g_variant_unref(child);
  }
  if (too_long > 0)
    std::fprintf(stderr, "A second launch passed arguments longer than %zu bytes; %zu of them ignored\n",
                 kMaxForwardedArgumentBytes, too_long);
  return arguments;
}

}  // namespace tessellon
