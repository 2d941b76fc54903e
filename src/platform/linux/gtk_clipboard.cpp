#include "platform/linux/gtk_clipboard.h"

#include <gtk/gtk.h>

namespace tavro::linux_backend {

tl::expected<std::string, std::string> GtkClipboard::read_text() {
  // Waits in a nested main loop for the owner's answer, so other events keep flowing meanwhile.
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  if (text == nullptr) return tl::unexpected(std::string("the clipboard holds no text"));
  std::string result(text);
  g_free(text);
  return result;
}

tl::expected<void, std::string> GtkClipboard::write_text(std::string_view text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(),
                         static_cast<gint>(text.size()));
  return {};
}

}  // namespace tavro::linux_backend
