#include "platform/linux/glib_main_loop.h"

#include <glib.h>

namespace tavro::linux_backend {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy_work(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void GlibMainLoop::post(std::function<void()> work) {
  // g_idle_add_full is thread-safe and wakes the default context. Default priority, not idle:
  // answers and events the page is waiting for must not queue behind redraws and other idle work.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)),
                  destroy_work);
}

}  // namespace tavro::linux_backend
