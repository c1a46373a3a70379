#pragma once

#include <gio/gio.h>

#include <atomic>
#include <future>
#include <thread>

namespace tessellon::bridge::testing {

// Holds org.freedesktop.secrets on the bus at `address` and swallows every call made to it.
class HungService {
 public:
  explicit HungService(const char* address);
  ~HungService();
  HungService(const HungService&) = delete;
  HungService& operator=(const HungService&) = delete;

  bool owns_name() const { return owns_name_; }

 private:
  GDBusConnection* connection_ = nullptr;
  bool owns_name_ = false;
};

// Just enough of a Secret Service to reach the unlock step, on a thread of its own (so
// nothing the client does on the test's thread can hold it up).
class ScriptedService {
 public:
  struct Script {
    bool has_default_collection = true;
    bool unlock_prompts = true;  // else Unlock answers at once, unlocking nothing
    enum class Prompt { dismissed, never_completes, unlocks } prompt = Prompt::dismissed;
  };

  ScriptedService(const char* address, Script script);
  ~ScriptedService();
  ScriptedService(const ScriptedService&) = delete;
  ScriptedService& operator=(const ScriptedService&) = delete;

  bool owns_name() const { return owns_name_; }
  int prompts_dismissed() const { return prompts_dismissed_; }

 private:
  static void on_method_call(GDBusConnection* connection, const gchar* sender,
                             const gchar* path, const gchar* interface, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
  static GVariant* on_get_property(GDBusConnection* connection, const gchar* sender,
                                   const gchar* path, const gchar* interface,
                                   const gchar* property, GError** error, gpointer self);
  void serve(const char* address);
  void complete_prompt(const char* path, gboolean dismissed, GVariant* result);

  const Script script_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  GList* unanswered_ = nullptr;  // calls it never answers, released at the end
  std::atomic<bool> owns_name_ = false;
  int prompts_made_ = 0;  // service thread only
  std::atomic<int> prompts_dismissed_ = 0;
  std::promise<void> ready_;
  std::thread thread_;
};

}  // namespace tessellon::bridge::testing
