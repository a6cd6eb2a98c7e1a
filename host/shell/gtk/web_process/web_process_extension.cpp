// Loaded by WebKit into the window's web process (the program names this
// file's folder as the web context's extensions directory). It only gives back
// the GL driver's code and constants once the page is up; see gl_driver_code.h.
#include <sys/mman.h>
#include <webkit2/webkit-web-extension.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "gl_driver_code.h"

namespace {

using quilvane::shell::gtk::glDriverPageRanges;
using quilvane::shell::gtk::PageRange;

void dropGlDriverCode() {
  std::ifstream file("/proc/self/smaps");
  std::ostringstream text;
  text << file.rdbuf();
  for (const PageRange& range : glDriverPageRanges(text.str())) {
    // The pages are clean copies of the file: running them again reads them
    // back. The address is the kernel's, read from the list of mappings.
    madvise(reinterpret_cast<void*>(range.start),  // NOLINT(performance-no-int-to-ptr)
            range.length, MADV_DONTNEED);
  }
}

// The driver was loaded as the page was made; the page's first frame, drawn
// after its document loads, is the last thing that might touch it. The kernel
// takes about 25 ms to list the process's mappings with their page counts, so
// that runs on a thread of its own, never holding up the page's thread.
void onDocumentLoaded(WebKitWebPage* page, gpointer) {
  g_signal_handlers_disconnect_by_func(page, reinterpret_cast<gpointer>(onDocumentLoaded), nullptr);
  std::thread(dropGlDriverCode).detach();
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "document-loaded", G_CALLBACK(onDocumentLoaded), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
