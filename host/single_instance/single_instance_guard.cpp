#include "single_instance/single_instance_guard.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace tessellon {
namespace {

constexpr const char* kInterfaceName = "org.SingleInstance.DBus";
constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='org.SingleInstance.DBus'>"
    "    <method name='ExecuteCallback'>"
    "      <arg type='as' name='argv' direction='in'/>"
    "      <arg type='s' name='cwd' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// org.freedesktop.DBus.RequestName flag and replies.
constexpr guint32 kDoNotQueue = 0x4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

// A first instance that does not answer (stopped, hung) is given this long; the bus's own
// default would keep the second launch waiting 25 s.
constexpr int kForwardTimeoutMs = 3000;

std::string replace_separators(std::string_view identifier) {
  std::string id(identifier);
  for (char& c : id)
    if (c == '.' || c == '-') c = '_';
  return id;
}

GDBusConnection* open_session_bus() {
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return nullptr;
  return g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

}  // namespace

SingleInstanceGuard::BusNames SingleInstanceGuard::names_for(std::string_view identifier) {
  const std::string id = replace_separators(identifier);
  return {id, "org." + id + ".SingleInstance", "/org/" + id + "/SingleInstance"};
}

SingleInstanceGuard::SingleInstanceGuard(std::string_view identifier) : names_(names_for(identifier)) {}

SingleInstanceGuard::~SingleInstanceGuard() { release(); }

SingleInstanceGuard::Outcome SingleInstanceGuard::claim(SecondLaunch on_second_launch,
                                                        const std::vector<std::string>& argv,
                                                        const std::string& cwd) {
  on_second_launch_ = std::move(on_second_launch);
  connection_ = open_session_bus();
  if (!connection_) return Outcome::kUnguarded;

  // Export first, so that a second launch racing with us finds the object once the name is ours.
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable{&SingleInstanceGuard::on_method_call, nullptr, nullptr, {}};
  registration_id_ = g_dbus_connection_register_object(connection_, names_.object_path.c_str(),
                                                       g_dbus_node_info_lookup_interface(node, kInterfaceName),
                                                       &vtable, this, nullptr, nullptr);
  if (registration_id_ == 0) {
    g_clear_object(&connection_);
    return Outcome::kUnguarded;
  }

  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", names_.well_known_name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!reply) {
    release();
    return Outcome::kUnguarded;
  }
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  if (result == kPrimaryOwner || result == kAlreadyOwner) {
    owns_name_ = true;
    return Outcome::kFirstInstance;
  }

  release();
  forward(argv, cwd);
  return Outcome::kForwarded;
}

void SingleInstanceGuard::forward(const std::vector<std::string>& argv, const std::string& cwd) {
  g_autoptr(GDBusConnection) connection = open_session_bus();
  if (!connection) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& arg : argv) g_variant_builder_add(&builder, "s", arg.c_str());
  // The first instance's answer does not change what we do: we leave either way.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection, names_.well_known_name.c_str(), names_.object_path.c_str(), kInterfaceName, "ExecuteCallback",
      g_variant_new("(ass)", &builder, cwd.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kForwardTimeoutMs, nullptr,
      nullptr);
}

void SingleInstanceGuard::release() {
  if (!connection_) return;
  if (owns_name_) {
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", names_.well_known_name.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    owns_name_ = false;
  }
  if (registration_id_ != 0) g_dbus_connection_unregister_object(connection_, registration_id_);
  registration_id_ = 0;
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  g_clear_object(&connection_);
}

void SingleInstanceGuard::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                         const gchar* method_name, GVariant* parameters,
                                         GDBusMethodInvocation* invocation, gpointer user_data) {
  auto* self = static_cast<SingleInstanceGuard*>(user_data);
  if (g_strcmp0(method_name, "ExecuteCallback") != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "No such method");
    return;
  }
  std::vector<std::string> argv;
  g_autoptr(GVariantIter) iter = nullptr;
  const gchar* cwd = nullptr;
  g_variant_get(parameters, "(as&s)", &iter, &cwd);
  const gchar* arg = nullptr;
  while (g_variant_iter_loop(iter, "&s", &arg)) argv.emplace_back(arg);
  std::string cwd_text(cwd);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (self->on_second_launch_) self->on_second_launch_(std::move(argv), std::move(cwd_text));
}

std::vector<std::string> own_command_line() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> argv;
  std::string::size_type start = 0;
  while (start < raw.size()) {
    const auto end = raw.find('\0', start);
    argv.push_back(raw.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Arguments need not be UTF-8, but the bus carries only valid UTF-8 strings.
  for (std::string& arg : argv) {
    if (!g_utf8_validate(arg.data(), static_cast<gssize>(arg.size()), nullptr)) {
      g_autofree gchar* fixed = g_utf8_make_valid(arg.data(), static_cast<gssize>(arg.size()));
      arg = fixed;
    }
  }
  return argv;
}

std::string own_working_directory() {
  g_autofree gchar* cwd = g_get_current_dir();
  return (cwd && g_utf8_validate(cwd, -1, nullptr)) ? cwd : "";
}

}  // namespace tessellon
