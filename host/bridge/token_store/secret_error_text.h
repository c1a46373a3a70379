#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <glib.h>

namespace tessellon::bridge {

// "{what}: {message}" on one line, the message without the D-Bus error name that GDBus
// puts in front of remote errors ("GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: ").
std::string describe_secret_error(std::string_view what, const GError* error);

// A duration as people read it: "5 s" for whole seconds, "250 ms" otherwise.
std::string describe_duration(std::chrono::milliseconds duration);

}  // namespace tessellon::bridge
