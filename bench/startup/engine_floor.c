// The memory floor of the window's engine: a GTK window of the board's size
// with one web view, drawn the way the program's shell draws it (no
// compositor, no GL in this process, no DMA-BUF frame transport), showing a
// one-line page. Whatever the benchmark measures above this is the board's
// own. Keep the settings in step with host/shell/gtk/gtk_application.cpp.
// Prints "engine-floor:loaded" on standard output once the page has loaded.
#include <stdio.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("engine-floor:loaded\n");
  fflush(stdout);
}

int main(void) {
  g_setenv("GDK_GL", "disable", TRUE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
  g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", TRUE);
  if (!gtk_init_check(NULL, NULL)) return 1;

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  webkit_web_view_load_html(
      WEBKIT_WEB_VIEW(view),
      "<!doctype html><meta charset=utf-8><title>floor</title><p>engine floor</p>", "about:blank");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
