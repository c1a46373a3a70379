#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>

namespace tessellon {

// Keeps one instance per user: the first owns a well-known name on the session bus;
// later launches hand their command line to it and leave.
class SingleInstanceGuard {
 public:
  // Runs on the thread whose main context was current when claim() was called.
  using SecondLaunch = std::function<void(std::vector<std::string> argv, std::string cwd)>;

  enum class Outcome {
    kFirstInstance,  // we own the name
    kForwarded,      // another instance owns it; our launch was handed over
    kUnguarded,      // no usable session bus
  };

  struct BusNames {
    std::string bus_id;
    std::string well_known_name;
    std::string object_path;
  };
  static BusNames names_for(std::string_view identifier);

  explicit SingleInstanceGuard(std::string_view identifier);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // Claims the name. When another instance owns it, forwards argv and cwd to it and
  // waits up to 3 s for its reply before returning kForwarded.
  Outcome claim(SecondLaunch on_second_launch, const std::vector<std::string>& argv, const std::string& cwd);

  // Releases the name, if owned. Also done by the destructor.
  void release();

 private:
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant*, GDBusMethodInvocation*, gpointer);
  void forward(const std::vector<std::string>& argv, const std::string& cwd);

  BusNames names_;
  SecondLaunch on_second_launch_;
  GDBusConnection* connection_ = nullptr;
  guint registration_id_ = 0;
  bool owns_name_ = false;
};

// This process's full command line (program path first) and working directory, as the
// second launch forwards them; cwd is empty when unreadable or not UTF-8.
std::vector<std::string> own_command_line();
std::string own_working_directory();

}  // namespace tessellon
