// Quilvane's entry point: finds the program folder, opens the roster store in
// "data" beside the executable, and runs the window shell over the compiled-in
// page until the main window closes. Reads no arguments, environment or files
// of its own.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "desktop_service.h"
#include "embedded_files.h"
#include "page_server.h"
#include "roster_store.h"
#include "shell.h"
#include "single_instance.h"

namespace {

namespace fs = std::filesystem;
using namespace quilvane;

// One dated line on standard error and the same text in a message box, then
// exit status 1 (the store is deliberately not closed on this path).
[[noreturn]] void fatal(const std::string& message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s %s\n", stamp, message.c_str());
  std::fflush(stderr);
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

Result<fs::path> programFolder() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return fail("readlink /proc/self/exe: " + error.message());
  return executable.parent_path();
}

// Creates `folder` and any missing parents with mode 0755 (less the umask);
// an existing folder is no error, anything else in the way is.
Status makeFolders(const fs::path& folder) {
  fs::path built;
  for (const fs::path& part : folder) {
    built /= part;
    if (::mkdir(built.c_str(), 0755) == 0) continue;
    const int cause = errno;
    // An existing folder is no error even where this user could not create
    // it: mkdir reports the missing write permission on the parent first.
    struct stat info {};
    if (::stat(built.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) continue;
      if (cause == EEXIST) return fail("mkdir " + built.string() + ": " + std::strerror(ENOTDIR));
    }
    return fail("mkdir " + built.string() + ": " + std::strerror(cause));
  }
  return success();
}

}  // namespace

int main() {
  const fs::path folder = orFatal(programFolder());
  const fs::path data = folder / "data";
  if (Status made = makeFolders(data); !made) fatal(made.error());

  // One program per data folder: a later start shows the running one's window.
  InstanceClaim instance = orFatal(claimDataFolder(data.string()));
  if (!instance.claim) {
    if (instance.activated) return 0;
    fatal(kAlreadyRunning);
  }

  // The database's own texts do not say which file they are about.
  const std::string database = (data / "quilvane.sqlite").string();
  RosterStorePtr store = orFatal(named(database, openStore(database)));
  const PageServer pages = orFatal(PageServer::create(embeddedFiles()));

  Desktop desktop{store.get(), folder.string()};

  shell::ApplicationOptions settings;
  settings.name = "Quilvane";
  settings.methods = desktopMethods(desktop);
  settings.assets = [&pages](std::string_view path) { return pages.serve(path); };

  std::unique_ptr<shell::Application> app = orFatal(shell::createApplication(std::move(settings)));
  desktop.app = app.get();

  shell::Window& window = app->createWindow(shell::WindowOptions{});
  desktop.window = &window;
  window.onFullscreenExit([&desktop] { forwardFullscreenExit(desktop); });
  instance.claim->onActivate([shown = app.get()] { shown->present(); });

  if (Status ran = app->run(); !ran) fatal(ran.error());

  instance.claim->onActivate({});
  app.reset();
  store.reset();
  return 0;
}
