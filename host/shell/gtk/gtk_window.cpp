#include "gtk_window.h"

#include <algorithm>

namespace quilvane::shell::gtk {
namespace {

// Without a window manager a fullscreen request is never answered; the caller
// stops waiting after this long instead of hanging.
constexpr guint kFullscreenWaitMs = 2000;

enum QuestionResponse { kKeepWaiting = 1, kExportThenClose, kCloseAnyway };

// A property of the page's answer as text; empty when absent.
std::string textProperty(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    text = chars;
    g_free(chars);
  }
  g_object_unref(value);
  return text;
}

// kKeepUnsaved's answer; not answered when it is not the object the page gives.
UnsavedAtClose unsavedFrom(JSCValue* answer) {
  UnsavedAtClose unsaved;
  if (!answer || !jsc_value_is_object(answer)) return unsaved;
  unsaved.answered = true;
  JSCValue* pending = jsc_value_object_get_property(answer, "pending");
  unsaved.pending = jsc_value_to_boolean(pending);
  g_object_unref(pending);
  JSCValue* awards = jsc_value_object_get_property(answer, "awards");
  if (jsc_value_is_number(awards)) unsaved.awards = jsc_value_to_int32(awards);
  g_object_unref(awards);
  unsaved.file = textProperty(answer, "file");
  unsaved.error = textProperty(answer, "error");
  return unsaved;
}

// Cancelled: the window is gone already and `self` with it.
bool wasCancelled(GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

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

void MainWindow::endNow() {
  if (!window_ || ending_) return;
  ending_ = true;
  closing_ = true;
  if (!view_ || !loaded_) {
    destroyNow();
    return;
  }
  // The file was written when the question came up.
  if (question_ || exporting_) {
    destroyNow();
    return;
  }
  if (closeTimer_) g_source_remove(closeTimer_);
  closeTimer_ = 0;
  handOverUnsaved(AfterHandOver::Destroy);
}

void MainWindow::onPageReadyToClose(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  const bool cancelled = wasCancelled(error);
  // Any other error (the page threw, its process ended): nothing is left that
  // could still be stored, so the window goes all the same.
  if (error) g_error_free(error);
  if (!cancelled) static_cast<MainWindow*>(self)->destroyNow();
}

gboolean MainWindow::onCloseWaitOver(gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->closeTimer_ = 0;
  window->handOverUnsaved(AfterHandOver::Ask);
  return G_SOURCE_REMOVE;
}

void MainWindow::handOverUnsaved(AfterHandOver next) {
  afterHandOver_ = next;
  if (pageCall_) return;  // already asked; its answer decides
  pageCall_ = g_cancellable_new();
  handOverTimer_ = g_timeout_add(kHandOverWaitMs, onHandOverWaitOver, this);
  webkit_web_view_call_async_javascript_function(view_, kKeepUnsaved, -1, nullptr, nullptr, nullptr,
                                                 pageCall_, onHandedOver, this);
}

void MainWindow::onHandedOver(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const bool cancelled = wasCancelled(error);
  if (error) g_error_free(error);
  const UnsavedAtClose unsaved = unsavedFrom(value);
  if (value) g_object_unref(value);
  if (!cancelled) static_cast<MainWindow*>(self)->handedOver(unsaved);
}

gboolean MainWindow::onHandOverWaitOver(gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->handOverTimer_ = 0;
  window->handedOver(UnsavedAtClose{});  // a page that does not answer
  return G_SOURCE_REMOVE;
}

void MainWindow::handedOver(const UnsavedAtClose& unsaved) {
  if (handOverTimer_) g_source_remove(handOverTimer_);
  handOverTimer_ = 0;
  if (pageCall_) {
    g_cancellable_cancel(pageCall_);  // the timer's turn: a late answer finds it cancelled
    g_object_unref(pageCall_);
    pageCall_ = nullptr;
  }
  unsaved_ = unsaved;
  // Nothing unsaved after all, or no waiting: the window goes.
  if (ending_ || afterHandOver_ == AfterHandOver::Destroy ||
      (unsaved.answered && !unsaved.pending)) {
    destroyNow();
    return;
  }
  ask();
}

void MainWindow::ask() {
  const CloseQuestion text = closeQuestion(unsaved_);
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  question_ = gtk_message_dialog_new(window_, flags, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                     text.primary.c_str());
  gtk_window_set_title(GTK_WINDOW(question_), text.title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question_), "%s",
                                           text.secondary.c_str());
  // Each with its access key, as GTK writes them beside Chinese labels: Alt+C, Alt+E, Alt+W.
  const std::string closeAnyway = text.closeAnyway + "(_C)";
  const std::string exportThenClose = text.exportThenClose + "(_E)";
  const std::string keepWaiting = text.keepWaiting + "(_W)";
  gtk_dialog_add_buttons(GTK_DIALOG(question_), closeAnyway.c_str(), kCloseAnyway,
                         exportThenClose.c_str(), kExportThenClose, keepWaiting.c_str(),
                         kKeepWaiting, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question_), kKeepWaiting);
  g_signal_connect(question_, "response", G_CALLBACK(onQuestionAnswered), this);
  gtk_widget_show(question_);
}

void MainWindow::onQuestionAnswered(GtkDialog* dialog, gint response, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  window->question_ = nullptr;
  switch (response) {
    case kCloseAnyway: window->destroyNow(); return;
    case kExportThenClose:
      window->exporting_ = true;
      window->pageCall_ = g_cancellable_new();
      webkit_web_view_call_async_javascript_function(window->view_, kExportBeforeClose, -1, nullptr,
                                                     nullptr, nullptr, window->pageCall_,
                                                     onExported, window);
      return;
    default:  // keep waiting, also when the question is closed with Escape
      window->closeTimer_ = g_timeout_add(kCloseWaitMs, onCloseWaitOver, window);
      return;
  }
}

void MainWindow::onExported(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const bool cancelled = wasCancelled(error);
  if (error) g_error_free(error);
  const bool exported = value && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (cancelled) return;
  auto* window = static_cast<MainWindow*>(self);
  g_clear_object(&window->pageCall_);
  window->exporting_ = false;
  // No backup written (the dialog was cancelled): the question again.
  if (exported || window->ending_) {
    window->destroyNow();
  } else {
    window->ask();
  }
}

void MainWindow::stopWaitingToClose() {
  for (guint* timer : {&closeTimer_, &handOverTimer_}) {
    if (*timer) g_source_remove(*timer);
    *timer = 0;
  }
  for (GCancellable** call : {&closeCall_, &pageCall_}) {
    if (!*call) continue;
    g_cancellable_cancel(*call);
    g_object_unref(*call);
    *call = nullptr;
  }
}

void MainWindow::destroyNow() {
  stopWaitingToClose();
  if (question_) gtk_widget_destroy(question_);
  question_ = nullptr;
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
