#include "platform/x11/gtk_clipboard.h"

#include <gtk/gtk.h>

namespace tavro::x11_backend {
namespace {

// One read, answered once: by the owner's text or by the limit, whichever comes first. GTK keeps
// waiting for an owner that does not answer and calls back much later; that call is dropped.
struct PendingRead {
  platform::ClipboardTextReply reply;
  bool answered = false;
  void answer(tl::expected<std::string, std::string> result) {
    if (answered) return;
    answered = true;
    reply(std::move(result));
  }
};
using SharedRead = std::shared_ptr<PendingRead>;

void on_text(::GtkClipboard*, const gchar* text, gpointer data) {
  const std::unique_ptr<SharedRead> read(static_cast<SharedRead*>(data));
  if (text == nullptr) {
    (*read)->answer(tl::unexpected(std::string("the clipboard holds no text")));
  } else {
    (*read)->answer(std::string(text));
  }
}

}  // namespace

void GtkClipboard::read_text(std::chrono::milliseconds limit, platform::ClipboardTextReply reply) {
  auto read = std::make_shared<PendingRead>(PendingRead{std::move(reply)});
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<SharedRead*>(data))
            ->answer(tl::unexpected(std::string("the clipboard's owner did not answer in time")));
        return G_SOURCE_REMOVE;
      },
      new SharedRead(read), [](gpointer data) { delete static_cast<SharedRead*>(data); });
  // Asynchronous: a nested loop that waits for the owner would keep every later call waiting too.
  gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_text,
                             new SharedRead(read));
}

tl::expected<void, std::string> GtkClipboard::write_text(std::string_view text) {
  // GDK asks the server for the owner right after setting it, a round trip: once this returns,
  // Tavro owns the clipboard, and a paste keystroke sent now fetches the new text.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(),
                         static_cast<gint>(text.size()));
  return {};
}

platform::ClipboardMark GtkClipboard::content_mark() {
  return watch_ ? watch_->clipboard_mark() : 0;
}

bool GtkClipboard::wait_for_new_content(platform::ClipboardMark mark,
                                        std::chrono::milliseconds limit) {
  return watch_ && watch_->wait_for_clipboard_change(mark, limit);
}

}  // namespace tavro::x11_backend
