/*
 * Ties the shared waitForUi logic to GLib, with the default main context carrying the work and its
 * ownership identifying the UI thread.
 */
#include "ui_thread.h"

#include <glib.h>

namespace quilvane::shell::gtk {

bool onMainThread() { return g_main_context_is_owner(g_main_context_default()); }

void post(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  // On the owning thread this runs the work before returning rather than queueing it.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool UiThread::run(std::function<void(std::shared_ptr<UiTask>)> start) {
  return waitForUi(
      state_, onMainThread(), [](std::function<void()> work) { post(std::move(work)); },
      std::move(start));
}

// Work already posted is not withdrawn: it may still run after its caller got false.
void UiThread::shutdown() { stopWaiting(*state_); }

}  // namespace quilvane::shell::gtk
