#pragma once

// The one way the native code holds GLib's objects and memory. A local that never leaves its scope uses
// GLib's own g_autoptr / g_autofree (they also take a GError out-parameter as they are); anything that
// moves (a member, a return value, a capture) is a GRef. Nothing is unreferenced or freed by hand.

#include <glib-object.h>

#include <memory>

namespace veltrana {

// How each kind of GLib value is let go: objects are unreferenced, variants too, errors and strings freed.
template <class T>
struct GLibRelease {
  void operator()(T* object) const { g_object_unref(object); }
};
template <>
struct GLibRelease<GVariant> {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
template <>
struct GLibRelease<GError> {
  void operator()(GError* error) const { g_error_free(error); }
};
template <>
struct GLibRelease<char> {
  void operator()(char* text) const { g_free(text); }
};

// An owned GObject (or GVariant, GError, g_malloc'd string) that moves like a std::unique_ptr.
template <class T>
using GRef = std::unique_ptr<T, GLibRelease<T>>;

// A new reference to an object someone else owns.
template <class T>
GRef<T> g_ref_to(T* object) {
  return GRef<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace veltrana
