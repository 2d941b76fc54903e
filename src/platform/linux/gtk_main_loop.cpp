#include "platform/linux/gtk_main_loop.h"

#include <glib.h>

namespace tavro::linux_backend {

void GtkMainLoop::post(std::function<void()> work) {
  // g_idle_add is the one GLib call that is safe from any thread; the work runs once.
  auto* heap_work = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap_work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tavro::linux_backend
