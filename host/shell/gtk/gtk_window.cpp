#include "gtk_window.h"

#include <algorithm>

namespace quilvane::shell::gtk {
namespace {

// Without a window manager a fullscreen request is never answered; the caller
// stops waiting after this long instead of hanging.
constexpr guint kFullscreenWaitMs = 2000;
// How long a closing window waits for the page to finish its queued saves.
// Each is one UPDATE with full synchronisation, a few milliseconds; this
// covers a burst of them behind a database another program holds locked for
// most of its 4 s busy wait, and still closes a page that never answers.
constexpr guint kCloseWaitMs = 5000;
// The page's hook for a closing window: resolves once every save queued so
// far has been answered (page/desktop.js).
constexpr const char* kBeforeClose = "await window.__quilvaneBeforeClose?.();";

}  // namespace

MainWindow::MainWindow(const WindowOptions& options, WebKitWebView* view, const std::string& uri,
                       UiThread& ui, std::function<void()> closed)
    : options_(options), ui_(ui), closed_(std::move(closed)), view_(view) {
  // The web process starts with the first load: asking for the page first lets
  // it start up while the window is built and mapped.
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  webkit_web_view_load_uri(view_, uri.c_str());

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, options_.title.c_str());
  gtk_window_set_default_size(window_, options_.width, options_.height);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window_, TRUE);
  applySizeLimits(true);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDeleteEvent), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);
  gtk_widget_show_all(GTK_WIDGET(window_));
}

MainWindow::~MainWindow() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

gboolean MainWindow::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<MainWindow*>(self)->close();
  return TRUE;  // close() destroys the window itself once the page is done
}

void MainWindow::close() {
  if (!window_ || closing_) return;
  closing_ = true;
  if (!view_ || !loaded_) {
    destroyNow();  // no page that could hold a save
    return;
  }
  closeCall_ = g_cancellable_new();
  closeTimer_ = g_timeout_add(kCloseWaitMs, onCloseWaitOver, this);
  webkit_web_view_call_async_javascript_function(view_, kBeforeClose, -1, nullptr, nullptr, nullptr,
                                                 closeCall_, onPageReadyToClose, this);
}

void MainWindow::onPageReadyToClose(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  // Cancelled: the window is gone already and `self` with it.
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  // Any other error (the page threw, its process ended) closes all the same.
  if (error) g_error_free(error);
  if (!cancelled) static_cast<MainWindow*>(self)->destroyNow();
}

gboolean MainWindow::onCloseWaitOver(gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->closeTimer_ = 0;
  window->destroyNow();
  return G_SOURCE_REMOVE;
}

void MainWindow::stopWaitingToClose() {
  if (closeTimer_) g_source_remove(closeTimer_);
  closeTimer_ = 0;
  if (closeCall_) {
    g_cancellable_cancel(closeCall_);
    g_object_unref(closeCall_);
    closeCall_ = nullptr;
  }
}

void MainWindow::destroyNow() {
  stopWaitingToClose();
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void MainWindow::onDestroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->stopWaitingToClose();
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->loaded_ = false;
  for (auto& wait : window->fullscreenWaits_) wait.task->finish();
  window->fullscreenWaits_.clear();
  if (window->closed_) window->closed_();
}

void MainWindow::applySizeLimits(bool limited) {
  GdkGeometry geometry{};
  geometry.min_width = limited ? options_.minWidth : 1;
  geometry.min_height = limited ? options_.minHeight : 1;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

void MainWindow::setFullscreen(bool on) {
  ui_.run([this, on](const std::shared_ptr<UiTask>& task) {
    if (!window_ || fullscreen_ == on) {
      task->finish();
      return;
    }
    // The limits are lifted before the request so a small screen can still be filled.
    if (on) applySizeLimits(false);
    fullscreenWaits_.push_back({on, task});
    g_timeout_add(
        kFullscreenWaitMs,
        [](gpointer data) -> gboolean {
          auto* waiting = static_cast<std::shared_ptr<UiTask>*>(data);
          (*waiting)->finish();
          delete waiting;
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<UiTask>(task));
    if (on) {
      gtk_window_fullscreen(window_);
    } else {
      gtk_window_unfullscreen(window_);
    }
  });
}

gboolean MainWindow::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
    static_cast<MainWindow*>(self)->windowStateChanged(
        (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  }
  return FALSE;
}

// Every way out of fullscreen ends here (our own request, the page's content
// leaving fullscreen, the window manager), so this is where the exit hook fires.
void MainWindow::windowStateChanged(bool fullscreen) {
  const bool left = fullscreen_ && !fullscreen;
  fullscreen_ = fullscreen;
  applySizeLimits(!fullscreen);

  auto reached =
      std::stable_partition(fullscreenWaits_.begin(), fullscreenWaits_.end(),
                            [&](const FullscreenWait& w) { return w.wanted != fullscreen; });
  for (auto it = reached; it != fullscreenWaits_.end(); ++it) it->task->finish();
  fullscreenWaits_.erase(reached, fullscreenWaits_.end());

  if (!left) return;
  std::function<void()> hook;
  {
    std::lock_guard lock(hookMutex_);
    hook = exitHook_;
  }
  if (hook) hook();
}

void MainWindow::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) window->loaded_ = false;
  if (event == WEBKIT_LOAD_FINISHED) window->loaded_ = true;
}

void MainWindow::onFullscreenExit(std::function<void()> hook) {
  std::lock_guard lock(hookMutex_);
  exitHook_ = std::move(hook);
}

Result<std::string> MainWindow::saveDialog(const SaveDialogOptions& options) {
  auto outcome = std::make_shared<Result<std::string>>(fail("the window has been closed"));
  ui_.run([this, options, outcome](const std::shared_ptr<UiTask>& task) {
    if (!window_) {
      task->finish();
      return;
    }
    // Title and button texts stay at the toolkit's defaults.
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        nullptr, window_, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_create_folders(chooser, options.canCreateFolders);
    if (!options.initialFolder.empty()) {
      gtk_file_chooser_set_current_folder(chooser, options.initialFolder.c_str());
    }
    if (!options.proposedName.empty()) {
      gtk_file_chooser_set_current_name(chooser, options.proposedName.c_str());
    }
    if (!options.filterPattern.empty()) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, options.filterName.c_str());
      gtk_file_filter_add_pattern(filter, options.filterPattern.c_str());
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }

    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
    if (response == GTK_RESPONSE_ACCEPT) {
      char* path = gtk_file_chooser_get_filename(chooser);
      *outcome = path ? Result<std::string>(std::string(path))
                      : Result<std::string>(fail("the chosen file is not a local file"));
      g_free(path);
    } else {
      *outcome = fail(kCancelledByUser);
    }
    g_object_unref(dialog);
    task->finish();
  });
  return *outcome;
}

}  // namespace quilvane::shell::gtk
