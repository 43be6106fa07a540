// Ownership of GLib references in C++ terms: a reference taken from a *_new or *_ref call is held
// by an owner that drops it on every way out, instead of a matching *_unref on each path.
#pragma once

#include <glib-object.h>

#include <memory>

namespace mirvale::shell {

// A unique_ptr deleter that calls the C function `Release` (g_object_unref, g_bytes_unref, ...).
template <auto Release>
struct ReleaseWith {
  template <class T>
  void operator()(T* p) const {
    Release(p);
  }
};

// One reference to a GObject (or a subclass), dropped with g_object_unref.
template <class T>
using GObjectRef = std::unique_ptr<T, ReleaseWith<g_object_unref>>;

using GBytesRef = std::unique_ptr<GBytes, ReleaseWith<g_bytes_unref>>;
// A string that GLib allocated, freed with g_free.
using GCharsRef = std::unique_ptr<char, ReleaseWith<g_free>>;

// A GDestroyNotify for a C++ object handed to GLib as a callback's data: `new T(...)` going in,
// DeleteAs<T> given as the notify.
template <class T>
void DeleteAs(gpointer data) {
  delete static_cast<T*>(data);
}

}  // namespace mirvale::shell
