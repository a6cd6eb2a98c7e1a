#pragma once
// The desktop window shell: one application with one bound service, an asset
// handler, and a main window. This header is toolkit-neutral; each backend
// (host/shell/gtk/ on Linux, host/shell/webview2/ on Windows) is the only
// code that includes its toolkit.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace quilvane::shell {

// What a bound method gives back. A text reaches the page as the text itself;
// JSON reaches it as the decoded value. A method without result gives "{}".
struct Reply {
  enum class Kind { Text, Json };
  Kind kind = Kind::Json;
  std::string body = "{}";

  static Reply text(std::string body) { return {Kind::Text, std::move(body)}; }
  static Reply json(std::string body) { return {Kind::Json, std::move(body)}; }
  static Reply empty() { return {Kind::Json, "{}"}; }
};

// Each argument arrives as its JSON text; the method decodes it.
using Handler = std::function<Result<Reply>(const std::vector<std::string>& args)>;

struct Method {
  std::string name;  // full name, e.g. "main.Desktop.Load"
  std::size_t arity = 0;
  Handler handler;
};

struct AssetResponse {
  int status = 200;
  std::string contentType;
  std::string_view body;  // points into data that lives for the whole run
  // Sent as the Content-Security-Policy header when not empty.
  std::string_view securityPolicy;
};
// Given the decoded URL path (no query); called from any thread.
using AssetHandler = std::function<AssetResponse(std::string_view path)>;

struct SaveDialogOptions {
  std::string initialFolder;
  std::string proposedName;
  std::string filterName;        // e.g. "名单备份"
  std::string filterPattern;     // e.g. "*.json"
  std::string defaultExtension;  // e.g. ".json"
  bool canCreateFolders = true;
};

inline constexpr const char* kCancelledByUser = "cancelled by user";

struct WindowOptions {
  std::string title = "Quilvane";
  int width = 1280;
  int height = 820;
  int minWidth = 650;
  int minHeight = 520;
  std::string startPath = "/";
};

// The main window. Every method may be called from any thread: work that
// belongs to the UI thread is handed to it and the caller waits.
class Window {
 public:
  virtual ~Window() = default;
  // No-op when already in that state. Size limits are lifted while fullscreen.
  virtual void setFullscreen(bool on) = 0;
  // Modal to this window. A path, or the error kCancelledByUser.
  virtual Result<std::string> saveDialog(const SaveDialogOptions& options) = 0;
  // Called whenever the window really leaves fullscreen, whatever the cause.
  virtual void onFullscreenExit(std::function<void()> hook) = 0;
  virtual std::string name() const = 0;
};

struct ApplicationOptions {
  std::string name = "Quilvane";
  std::vector<Method> methods;  // the one bound service
  AssetHandler assets;
};

class Application {
 public:
  virtual ~Application() = default;
  virtual Window& createWindow(const WindowOptions& options) = 0;
  // Application-wide named event to the page, without data.
  virtual void emit(std::string_view event, std::string_view sender) = 0;
  // Blocks until the last window closes.
  virtual Status run() = 0;
  // Brings the main window to the front (a later start of the program on the
  // same data folder asks for this) and says whether it is there to stay:
  // false without a window, or once its close has begun, so that the later
  // start opens one of its own. Any thread but the UI thread; waits for it.
  virtual bool present() = 0;
};

// The backend chosen at build time.
Result<std::unique_ptr<Application>> createApplication(ApplicationOptions options);

// A fatal start-up error in a native message box, waiting until the user
// closes it; returns at once where no display can be opened. Main thread,
// before or after createApplication.
void showFatalError(std::string_view message);
inline constexpr const char* kFatalErrorTitle = "Quilvane 无法启动";

// Path at which the shell serves its own runtime script; the page loads it
// before anything else. It defines window.quilvaneShell with
//   call(fullName, ...args) -> Promise   and   on(eventName, listener) -> unsubscribe
inline constexpr std::string_view kRuntimePath = "/shell/runtime.js";

}  // namespace quilvane::shell
