#pragma once
// The main window: a GtkWindow holding the web view that shows the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "close_question.h"
#include "shell.h"
#include "ui_thread.h"

namespace quilvane::shell::gtk {

class MainWindow final : public Window {
 public:
  // Main thread only. `view` is a floating reference the window takes; it
  // starts loading `uri` before the window is shown. `closed` runs once when
  // the window is destroyed.
  MainWindow(const WindowOptions& options, WebKitWebView* view, const std::string& uri,
             UiThread& ui, std::function<void()> closed);
  ~MainWindow() override;

  void setFullscreen(bool on) override;
  Result<std::string> saveDialog(const SaveDialogOptions& options) override;
  void onFullscreenExit(std::function<void()> hook) override;
  std::string name() const override { return "main"; }

  // Closes the window once the page has stored everything it holds
  // (kBeforeClose). When that takes longer than kCloseWaitMs, what is still
  // unsaved goes to the recovery file (kKeepUnsaved) and the window stays and
  // asks: keep waiting, export a backup and then close, or close anyway.
  // Every way to close the main window ends here. Main thread only.
  void close();
  // Closes without asking or waiting for the store (the session ends, the
  // program is told to end): what is unsaved goes to the recovery file first,
  // for kHandOverWaitMs at the most. Main thread only.
  void endNow();

  WebKitWebView* view() const { return view_; }
  GtkWindow* widget() const { return window_; }
  bool pageLoaded() const { return loaded_; }  // main thread
  bool closing() const { return closing_; }    // main thread: close() has begun

 private:
  struct FullscreenWait {
    bool wanted;
    std::shared_ptr<UiTask> task;
  };

  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void onPageReadyToClose(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean onCloseWaitOver(gpointer self);
  // What is unsaved goes to the recovery file; then `next` runs with the page's answer.
  enum class AfterHandOver { Ask, Destroy };
  void handOverUnsaved(AfterHandOver next);
  static void onHandedOver(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean onHandOverWaitOver(gpointer self);
  void handedOver(const UnsavedAtClose& unsaved);
  void ask();
  static void onQuestionAnswered(GtkDialog* dialog, gint response, gpointer self);
  static void onExported(GObject* view, GAsyncResult* result, gpointer self);
  void stopWaitingToClose();
  void destroyNow();
  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  void applySizeLimits(bool limited);
  void windowStateChanged(bool fullscreen);

  WindowOptions options_;
  UiThread& ui_;
  std::function<void()> closed_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Main thread only:
  bool fullscreen_ = false;
  bool loaded_ = false;
  bool closing_ = false;
  GCancellable* closeCall_ = nullptr;  // kBeforeClose, until the window goes
  guint closeTimer_ = 0;
  GCancellable* pageCall_ = nullptr;  // kKeepUnsaved or kExportBeforeClose
  guint handOverTimer_ = 0;
  AfterHandOver afterHandOver_ = AfterHandOver::Ask;
  bool ending_ = false;     // endNow(): no question, no more waiting
  bool exporting_ = false;  // the backup asked for by the question is being written
  UnsavedAtClose unsaved_;
  GtkWidget* question_ = nullptr;
  std::vector<FullscreenWait> fullscreenWaits_;

  std::mutex hookMutex_;
  std::function<void()> exitHook_;
};

}  // namespace quilvane::shell::gtk
