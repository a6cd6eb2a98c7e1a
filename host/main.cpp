// Quilvane's entry point: finds the program folder, opens the roster store in
// "data" beside the executable, and runs the window shell over the compiled-in
// page until the main window closes. Reads no arguments, environment or files
// of its own.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop_service.h"
#include "embedded_files.h"
#include "page_server.h"
#include "platform.h"
#include "record_store.h"
#include "roster_store.h"
#include "shell.h"
#include "single_instance.h"

namespace {

namespace fs = std::filesystem;
using namespace quilvane;

// One dated line on standard error.
void printLine(const std::string& message) {
  const std::string line = platform::datedLine(message);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// One dated line on standard error and the same text in a message box (a
// program started from the desktop has no visible standard error), then exit
// status 1 (the store is deliberately not closed on this path).
[[noreturn]] void fatal(const std::string& message) {
  printLine(message);
  shell::showFatalError(message);
  std::_Exit(1);
}

template <class T>
T orFatal(Result<T> result) {
  if (!result) fatal(result.error());
  return std::move(result).value();
}

template <class T>
Result<T> named(const std::string& file, Result<T> result) {
  if (result) return result;
  return fail(file + ": " + result.error());
}

}  // namespace

int main() {
  const fs::path folder = orFatal(platform::programFolder());
  const fs::path data = folder / "data";
  if (Status made = platform::makeFolders(data); !made) fatal(made.error());

  // One program per data folder: a later start shows the running one's window.
  InstanceClaim instance = orFatal(claimDataFolder(platform::utf8FromPath(data)));
  if (!instance.claim) {
    if (instance.activated) return 0;
    fatal(kAlreadyRunning);
  }

  // The database's own texts do not say which file they are about.
  const std::string database = platform::utf8FromPath(data / "quilvane.sqlite");
  BoardStorePtr store = orFatal(named(database, openStore(database)));
  // Not fatal: the record is made anew, what was there kept under other names.
  if (const RecordSetAside& aside = recordSetAside(*store); !aside.tables.empty())
    printLine(database + ": " + setAsideNotice(aside));
  const PageServer pages = orFatal(PageServer::create(embeddedFiles()));

  // What a closing window could not store waits here for the next start.
  UnsavedFile unsaved(platform::utf8FromPath(data / kUnsavedFileName), printLine);
  Desktop desktop{store.get(), platform::utf8FromPath(folder)};
  desktop.unsaved = &unsaved;

  shell::ApplicationOptions settings;
  settings.name = "Quilvane";
  settings.methods = desktopMethods(desktop);
  settings.assets = [&pages](std::string_view path) { return pages.serve(path); };

  std::unique_ptr<shell::Application> app = orFatal(shell::createApplication(std::move(settings)));
  desktop.app = app.get();

  shell::Window& window = app->createWindow(shell::WindowOptions{});
  desktop.window = &window;
  window.onFullscreenExit([&desktop] { forwardFullscreenExit(desktop); });
  instance.claim->onActivate([shown = app.get()] { return shown->present(); });

  if (Status ran = app->run(); !ran) fatal(ran.error());

  instance.claim->onActivate({});
  app.reset();
  store.reset();
  return 0;
}
