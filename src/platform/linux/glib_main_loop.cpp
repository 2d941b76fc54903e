#include "platform/linux/glib_main_loop.h"

#include "platform/linux/glib_support.h"

namespace tavro::linux_backend {

void GlibMainLoop::post(std::function<void()> work) {
  glib::post_to(nullptr, std::move(work));
}

}  // namespace tavro::linux_backend
