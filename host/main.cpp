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
#include "roster_store.h"
#include "shell.h"

namespace {

namespace fs = std::filesystem;
using namespace quilvane;

// One dated line on standard error, then exit status 1 at once (the store is
// deliberately not closed on this path). A program started from Explorer has
// no visible standard error, so on Windows the same text also shows in a box.
[[noreturn]] void fatal(const std::string& message) {
  const std::string line = platform::datedLine(message);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
#ifdef _WIN32
  shell::showFatalError(message);
#endif
  std::_Exit(1);
}

template <class T>
T orFatal(Result<T> result) {
  if (!result) fatal(result.error());
  return std::move(result).value();
}

}  // namespace

int main() {
  const fs::path folder = orFatal(platform::programFolder());
  const fs::path data = folder / "data";
  if (Status made = platform::makeFolders(data); !made) fatal(made.error());

  RosterStorePtr store = orFatal(openStore(platform::utf8FromPath(data / "quilvane.sqlite")));
  const PageServer pages = orFatal(PageServer::create(embeddedFiles()));

  Desktop desktop{store.get(), platform::utf8FromPath(folder)};

  shell::ApplicationOptions settings;
  settings.name = "Quilvane";
  settings.methods = desktopMethods(desktop);
  settings.assets = [&pages](std::string_view path) { return pages.serve(path); };

  std::unique_ptr<shell::Application> app = orFatal(shell::createApplication(std::move(settings)));
  desktop.app = app.get();

  shell::Window& window = app->createWindow(shell::WindowOptions{});
  desktop.window = &window;
  window.onFullscreenExit([&desktop] { forwardFullscreenExit(desktop); });

  if (Status ran = app->run(); !ran) fatal(ran.error());

  app.reset();
  store.reset();
  return 0;
}
