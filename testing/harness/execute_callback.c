// Calls the running instance's ExecuteCallback as any program of the user could, with more or
// longer arguments than a command line can carry: argv is the program path followed by COUNT - 1
// copies of TEXT, each padded with 'a' to BYTES when BYTES is longer.
// Usage: execute_callback BUS_NAME OBJECT_PATH COUNT BYTES TEXT. Exits 0 once the call was answered.
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s BUS_NAME OBJECT_PATH COUNT BYTES TEXT\n", argv[0]);
    return 2;
  }
  const long count = strtol(argv[3], NULL, 10);
  const size_t bytes = strtoul(argv[4], NULL, 10);
  GString* text = g_string_new(argv[5]);
  while (text->len < bytes) g_string_append_c(text, 'a');
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&builder, "s", "/usr/bin/tessellon");
  for (long i = 1; i < count; ++i) g_variant_builder_add(&builder, "s", text->str);
  GError* error = NULL;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  GVariant* reply = bus ? g_dbus_connection_call_sync(bus, argv[1], argv[2], "org.SingleInstance.DBus", "ExecuteCallback",
                                                      g_variant_new("(ass)", &builder, "/"), NULL,
                                                      G_DBUS_CALL_FLAGS_NONE, 20000, NULL, &error)
                        : NULL;
  if (!bus) g_variant_builder_clear(&builder);
  g_string_free(text, TRUE);
  if (!reply) {
    fprintf(stderr, "ExecuteCallback failed: %s\n", error->message);
    return 1;
  }
  g_variant_unref(reply);
  g_object_unref(bus);
  return 0;
}
