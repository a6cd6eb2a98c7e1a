// The fatal start-up error as a native message box, for a user who started
// the program from a launcher and never sees its standard error.
#include <gtk/gtk.h>

#include <string>

#include "shell.h"

namespace quilvane::shell {

void showFatalError(std::string_view message) {
  // Nothing to show on without a display; the dated line has said it already.
  if (!gtk_init_check(nullptr, nullptr)) return;
  const std::string text(message);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", "Quilvane 无法启动");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), kFatalErrorTitle);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace quilvane::shell
