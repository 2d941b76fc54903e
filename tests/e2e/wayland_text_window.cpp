// A native Wayland text window for the whole-program test under sway: one entry holding the
// text given, focused with all of it selected; it prints its text on a line of its own each time
// the text changes, so that the test can read the result.
#include <cstdio>

#include <gtk/gtk.h>

namespace {

void print_text(GtkEditable* entry, gpointer) {
  std::printf("%s\n", gtk_entry_get_text(GTK_ENTRY(entry)));
  std::fflush(stdout);
}

gboolean select_all(gpointer entry) {
  gtk_widget_grab_focus(GTK_WIDGET(entry));
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s TEXT\n", argv[0]);
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Tavro tekstprøve");
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), argv[1]);
  gtk_container_add(GTK_CONTAINER(window), entry);
  g_signal_connect(entry, "changed", G_CALLBACK(print_text), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  print_text(GTK_EDITABLE(entry), nullptr);
  g_idle_add(select_all, entry);
  gtk_main();
  return 0;
}
