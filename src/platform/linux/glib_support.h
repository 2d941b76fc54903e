#pragma once
// The GLib corner of the Linux backend: owning handles for GLib's values, and the one way that
// work reaches a GLib main context from another thread.

#include <functional>
#include <memory>

#include <glib-object.h>
#include <glib.h>

namespace tavro::glib {

struct VariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct Free {
  void operator()(gpointer memory) const { g_free(memory); }
};

// Owns a reference to one GVariant.
using Variant = std::unique_ptr<GVariant, VariantUnref>;
// Owns one GError.
using Error = std::unique_ptr<GError, ErrorFree>;
// Owns a reference to one GObject of type <T> (GDBusConnection, GSettings...).
template <typename T>
using Object = std::unique_ptr<T, ObjectUnref>;
// Owns a string that GLib allocated.
using Chars = std::unique_ptr<gchar, Free>;

// Runs <work> once on <context> (the default context, which GTK runs, when null) as a source of
// default priority: answers and events must not queue behind redraws and other idle work. Safe
// from any thread; wakes the context.
void post_to(GMainContext* context, std::function<void()> work);

}  // namespace tavro::glib
