#pragma once

#include <glib-object.h>

namespace tessellon {

// One signal handler that is disconnected when this goes. It holds a reference to its instance
// until then, so the disconnect never reaches a finalized object.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data);
  ~SignalConnection();
  SignalConnection(SignalConnection&& other) noexcept;
  SignalConnection& operator=(SignalConnection&& other) noexcept;
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;

 private:
  void disconnect();

  GObject* instance_ = nullptr;
  gulong id_ = 0;
};

// Owns one reference to a GObject: a new one of its own (taking over a floating one), or, through
// adopt, the reference that a constructor returned to the caller.
template <typename T>
class ObjectRef {
 public:
  explicit ObjectRef(T* object) : object_(static_cast<T*>(g_object_ref_sink(object))) {}
  static ObjectRef adopt(T* owned) { return ObjectRef(owned, Adopted{}); }
  ~ObjectRef() { g_object_unref(object_); }
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;
  T* get() const { return object_; }

 private:
  struct Adopted {};
  ObjectRef(T* owned, Adopted) : object_(owned) {}

  T* object_;
};

// A weak reference to a GObject: yields the object while it lives and null after.
template <typename T>
class WeakRef {
 public:
  WeakRef() { g_weak_ref_init(&ref_, nullptr); }
  ~WeakRef() { g_weak_ref_clear(&ref_); }
  WeakRef(const WeakRef&) = delete;
  WeakRef& operator=(const WeakRef&) = delete;

  void set(T* object) { g_weak_ref_set(&ref_, object); }
  // The object or null. The caller's code runs on the thread that owns the object, so the
  // strong reference taken here can be dropped at once.
  T* get() {
    gpointer object = g_weak_ref_get(&ref_);
    if (object) g_object_unref(object);
    return static_cast<T*>(object);
  }

 private:
  GWeakRef ref_;
};

}  // namespace tessellon
