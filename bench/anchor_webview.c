/* The anchor for the shell benchmark: the smallest GTK 3 + WebKitGTK program that shows a page
 * served from a custom URI scheme and hides its window once the page has loaded. It prints
 * "LOADED <CLOCK_MONOTONIC seconds>" at that moment, as the traced Tavro does, and then idles. */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Anchor</title></head>"
    "<body><h1>Anchor</h1><p>A page from a custom scheme.</p></body></html>";

static void serve(WebKitURISchemeRequest *request, gpointer unused) {
  (void)unused;
  GInputStream *stream = g_memory_input_stream_new_from_data(kPage, strlen(kPage), NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)strlen(kPage), "text/html");
  g_object_unref(stream);
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer window) {
  (void)view;
  if (event != WEBKIT_LOAD_FINISHED) return;
  gtk_widget_hide(GTK_WIDGET(window));
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  printf("LOADED %.6f\n", (double)now.tv_sec + (double)now.tv_nsec / 1e9);
  fflush(stdout);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "anchor", serve, NULL, NULL);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget *view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "anchor://localhost/index.html");
  gtk_main();
  g_object_unref(context);
  return 0;
}
