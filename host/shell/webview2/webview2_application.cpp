// The WebView2 backend of the window shell: the web view environment and its
// profile, the page's own origin served from the asset handler, the call
// channel from the page, host events to the page, and the message loop.
// clang-format off
#include "com.h"  // windows.h first: the other system headers need its types
// clang-format on
#include <bcrypt.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../worker_pool.h"
#include "backend_text.h"
#include "bridge.h"
#include "crash_budget.h"
#include "loader.h"
#include "messages.h"
#include "platform.h"
#include "runtime_script.h"
#include "shell.h"
#include "ui_thread.h"
#include "webview2_window.h"

namespace quilvane::shell {
namespace webview2 {
namespace {

// The page lives at this fixed origin: local storage is kept per origin, so it
// never changes. It is https so that the page is a secure context (random
// UUIDs from the crypto interface need one, and a custom scheme is not).
// Every request to it is answered from the compiled-in files by the resource
// hook, and ".example" is reserved, so no request can ever reach a real host
// of that name; nothing else may load in the view or talk to the host.
constexpr std::string_view kOrigin = "https://quilvane.example";
constexpr unsigned kRequestThreads = 4;
// A crashed page process is replaced and the page loaded again; more than 3
// crashes within 10 minutes end the run (CrashBudget).
constexpr std::size_t kPageProcessCrashes = 3;
constexpr auto kPageProcessCrashWindow = std::chrono::minutes(10);
// Closing waits this long at the most for the page to finish its saves.
constexpr UINT kCloseWaitMs = 5000;
constexpr UINT_PTR kCloseTimer = 1;
// What the page posts, behind the key, once its saves are done.
constexpr const char* kClosedMessage = ":closed";
// A quick reopen can find the profile still held by the last run's browser
// processes, which are on their way out: creation then fails with one of
// these two, and succeeds a moment later.
constexpr HRESULT kProfileBusy[] = {HRESULT_FROM_WIN32(ERROR_BUSY),
                                    HRESULT_FROM_WIN32(ERROR_INVALID_STATE)};
constexpr int kProfileAttempts = 5;
constexpr DWORD kProfileRetryMs = 500;
// The runtime reports a page that does not respond about every 15 s while
// it stays so; after the second report the page is loaded again.
constexpr int kUnresponsiveReports = 2;

// Served at kRuntimePath: the runtime itself is installed into the top frame
// before any page script runs, so this only confirms it is there.
constexpr std::string_view kRuntimeCheck =
    "if (!window.quilvaneShell) throw new Error(\"the shell runtime is not available here\");\n";

bool isOurs(std::string_view uri) { return shell::isOurs(kOrigin, uri); }

const wchar_t* reasonPhrase(int status) {
  switch (status) {
    case 200: return L"OK";
    case 404: return L"Not Found";
    default: return L"Error";
  }
}

// 32 hexadecimal digits from the system's random source.
Result<std::string> randomKey() {
  unsigned char bytes[16];
  if (auto made = check(static_cast<HRESULT>(BCryptGenRandom(nullptr, bytes, sizeof bytes,
                                                             BCRYPT_USE_SYSTEM_PREFERRED_RNG)) >= 0
                            ? S_OK
                            : E_FAIL,
                        "making the channel key");
      !made) {
    return fail(made.error());
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  for (unsigned char byte : bytes) {
    key += digits[byte >> 4];
    key += digits[byte & 15];
  }
  return key;
}

std::string missingRuntime(HRESULT result) {
  return missingRuntimeError(failureText("looking for it", result));
}

void printLine(const std::string& message) {
  std::fprintf(stderr, "%s\n", platform::datedLine(message).c_str());
  std::fflush(stderr);
}

// The web view's profile: a folder named after the executable's file name in
// the user's application-data folder `where` (the roaming one, unless that
// cannot hold it).
Result<std::wstring> profileFolder(const KNOWNFOLDERID& where) {
  PWSTR found = nullptr;
  const HRESULT got = SHGetKnownFolderPath(where, KF_FLAG_CREATE, nullptr, &found);
  std::wstring base = found ? found : L"";
  CoTaskMemFree(found);
  if (auto ok = check(got, "finding the application-data folder"); !ok) return fail(ok.error());
  auto executable = executablePath();
  if (!executable) return fail(executable.error());
  return (std::filesystem::path(base) / executable.value().filename()).wstring();
}

class WebView2Application final : public Application {
 public:
  WebView2Application(ApplicationOptions options, Bridge bridge,
                      ComPtr<ICoreWebView2Environment> environment, std::string runtime,
                      std::string key)
      : name_(std::move(options.name)),
        bridge_(std::move(bridge)),
        assets_(std::move(options.assets)),
        environment_(std::move(environment)),
        runtime_(std::move(runtime)),
        key_(std::move(key)),
        pool_(kRequestThreads) {}

  ~WebView2Application() override {
    ui_.shutdown();
    pool_.stop();
    view_.Reset();
    window_.reset();
    environment_.Reset();
  }

  Window& createWindow(const WindowOptions& options) override {
    if (window_) return *window_;
    startPath_ = options.startPath;
    window_ = std::make_unique<MainWindow>(options, ui_, [this] {
      view_.Reset();
      loaded_ = false;
      ui_.shutdown();
      PostQuitMessage(0);
    });
    if (!window_->handle()) {
      end(failureText("creating the main window", HRESULT_FROM_WIN32(GetLastError())));
      return *window_;
    }
    window_->onCloseRequested([this] { return finishSavesBeforeClose(); });
    window_->onSession([this](MainWindow::Session session) { sessionChanges(session); });
    const HRESULT asked = environment_->CreateCoreWebView2Controller(
        window_->handle(),
        callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [this](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
              // Closed while the view was made (a slow first start): creation
              // then ends with E_ABORT, and there is nothing left to set up.
              if (!window_ || !window_->handle()) return S_OK;
              if (auto made = check(result, "creating the web view"); !made) {
                end(made.error());
              } else if (auto ready = setUp(controller); !ready) {
                end(ready.error());
              }
              return S_OK;
            })
            .Get());
    if (auto ok = check(asked, "creating the web view"); !ok) end(ok.error());
    return *window_;
  }

  void emit(std::string_view event, std::string_view sender) override {
    const std::wstring script = wide("{ window.__quilvaneDeliver?.(" + shell::quoted(event) + ", " +
                                     shell::quoted(sender) + "); }");
    ui_.post([this, script] {
      // Before the page has loaded there is nobody to listen.
      if (!view_ || !loaded_) return;
      report(view_->ExecuteScript(script.c_str(), nullptr), "delivering an event to the page");
    });
  }

  bool present() override {
    // Decided on the window's thread, where a close begins: a window asked
    // for while it closes would be raised and then go all the same.
    auto shown = std::make_shared<std::atomic<bool>>(false);
    const bool ran = ui_.run([this, shown](const std::shared_ptr<UiTask>& task) {
      if (window_ && window_->handle() && !closing_) {
        window_->present();
        *shown = true;
      }
      task->finish();
    });
    return ran && *shown;
  }

  Status run() override {
    if (!window_) return fail("the application has no window");
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    ui_.shutdown();
    pool_.stop();
    if (!runError_.empty()) return fail(runError_);
    return success();
  }

 private:
  // Ends the run with `error`: the first error is the one reported.
  void end(std::string error) {
    // At a session's end a message box would hold up the logoff screen, and
    // the browser's processes go away anyway: the line alone says why.
    if (sessionEnding_) {
      printLine(error);
    } else if (runError_.empty()) {
      runError_ = std::move(error);
    }
    if (window_ && window_->handle()) {
      DestroyWindow(window_->handle());
    } else {
      PostQuitMessage(1);
    }
  }

  // The browser's own keys and gestures are not the board's: F5 and Ctrl+R
  // reload it, Ctrl+P prints, Ctrl+F finds, Ctrl+wheel, Ctrl+± and a pinch zoom
  // it, a swipe goes back, and autofill offers what other pages were given.
  // The page still gets every key it handles. Developer builds keep the keys
  // (F12 opens the developer tools). A runtime too old for one of these
  // settings lacks its interface, and the view then behaves as before.
  static void keepBrowserGesturesOff(const ComPtr<ICoreWebView2Settings>& settings,
                                     BOOL developer) {
    report(settings->put_IsZoomControlEnabled(FALSE), "turning the zoom off");
    if (ComPtr<ICoreWebView2Settings3> keys; SUCCEEDED(settings.As(&keys)))
      report(keys->put_AreBrowserAcceleratorKeysEnabled(developer), "setting the browser's keys");
    if (ComPtr<ICoreWebView2Settings4> autofill; SUCCEEDED(settings.As(&autofill))) {
      report(autofill->put_IsGeneralAutofillEnabled(FALSE), "turning autofill off");
      report(autofill->put_IsPasswordAutosaveEnabled(FALSE), "turning password saving off");
    }
    if (ComPtr<ICoreWebView2Settings5> pinch; SUCCEEDED(settings.As(&pinch)))
      report(pinch->put_IsPinchZoomEnabled(FALSE), "turning pinch zoom off");
    if (ComPtr<ICoreWebView2Settings6> swipe; SUCCEEDED(settings.As(&swipe)))
      report(swipe->put_IsSwipeNavigationEnabled(FALSE), "turning swipe navigation off");
  }

  Status setUp(ICoreWebView2Controller* controller) {
    if (!window_ || !window_->handle()) return success();  // closed while the view was made
    window_->attach(controller);
    ComPtr<ICoreWebView2> view;
    if (auto ok = check(controller->get_CoreWebView2(&view), "reaching the web view"); !ok)
      return ok;

    ComPtr<ICoreWebView2Settings> settings;
    if (auto ok = check(view->get_Settings(&settings), "reading the view's settings"); !ok)
      return ok;
#ifdef QUILVANE_AUTOMATION
    const BOOL developer = TRUE;
#else
    // Release builds: no developer tools and no context menu.
    const BOOL developer = FALSE;
#endif
    const struct {
      HRESULT result;
      const char* what;
    } set[] = {
        {settings->put_AreDevToolsEnabled(developer), "setting the developer tools"},
        {settings->put_AreDefaultContextMenusEnabled(developer), "setting the context menu"},
        {settings->put_IsStatusBarEnabled(FALSE), "hiding the status bar"},
        {settings->put_AreHostObjectsAllowed(FALSE), "refusing host objects"},
        {settings->put_IsWebMessageEnabled(TRUE), "enabling the message channel"},
        {settings->put_IsScriptEnabled(TRUE), "enabling scripts"},
        // The page's restore asks for confirmation with the platform's dialog.
        {settings->put_AreDefaultScriptDialogsEnabled(TRUE), "enabling script dialogs"},
    };
    for (const auto& each : set) {
      if (auto ok = check(each.result, each.what); !ok) return ok;
    }
    keepBrowserGesturesOff(settings, developer);

    EventRegistrationToken token{};
    const std::wstring filter = wide(std::string(kOrigin) + "/*");
    if (auto ok = check(view->AddWebResourceRequestedFilter(filter.c_str(),
                                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
                        "routing the page's requests");
        !ok) {
      return ok;
    }
    const HRESULT added[] = {
        view->add_WebResourceRequested(
            callback<ICoreWebView2WebResourceRequestedEventHandler>(
                [this](ICoreWebView2*,
                       ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
                  report(answer(args), "answering a page request");
                  return S_OK;
                })
                .Get(),
            &token),
        view->add_WebMessageReceived(
            callback<ICoreWebView2WebMessageReceivedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                  receive(args);
                  return S_OK;
                })
                .Get(),
            &token),
        // The view only ever shows our own origin: links and scripts cannot
        // take it elsewhere, in the top frame or in a sub-frame.
        view->add_NavigationStarting(
            callback<ICoreWebView2NavigationStartingEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                  LPWSTR uri = nullptr;
                  const HRESULT got = args->get_Uri(&uri);
                  const bool ours = SUCCEEDED(got) && isOurs(takeString(uri));
                  if (ours) {
                    loaded_ = false;
                    ++document_;  // calls of the old document get no answer now
                  }
                  if (!ours) report(args->put_Cancel(TRUE), "refusing a navigation");
                  return S_OK;
                })
                .Get(),
            &token),
        view->add_FrameNavigationStarting(
            callback<ICoreWebView2NavigationStartingEventHandler>(
                [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
                  LPWSTR uri = nullptr;
                  const HRESULT got = args->get_Uri(&uri);
                  if (FAILED(got) || !isOurs(takeString(uri))) {
                    report(args->put_Cancel(TRUE), "refusing a frame navigation");
                  }
                  return S_OK;
                })
                .Get(),
            &token),
        // The board asks for no camera, microphone, location, notification or
        // clipboard reading: any such request is denied without a prompt.
        view->add_PermissionRequested(
            callback<ICoreWebView2PermissionRequestedEventHandler>(
                [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
                  report(args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY),
                         "refusing a permission");
                  return S_OK;
                })
                .Get(),
            &token),
        // No new window ever opens: handled without a window, window.open gives null.
        view->add_NewWindowRequested(
            callback<ICoreWebView2NewWindowRequestedEventHandler>(
                [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                  report(args->put_Handled(TRUE), "refusing a new window");
                  return S_OK;
                })
                .Get(),
            &token),
        view->add_NavigationCompleted(
            callback<ICoreWebView2NavigationCompletedEventHandler>(
                [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) -> HRESULT {
                  loaded_ = true;
                  unresponsive_ = 0;
                  return S_OK;
                })
                .Get(),
            &token),
        view->add_ContainsFullScreenElementChanged(
            callback<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
                [this](ICoreWebView2* sender, IUnknown*) -> HRESULT {
                  BOOL contains = FALSE;
                  const HRESULT got = sender->get_ContainsFullScreenElement(&contains);
                  report(got, "reading the page's fullscreen state");
                  if (SUCCEEDED(got) && window_)
                    window_->contentFullscreenChanged(contains != FALSE);
                  return S_OK;
                })
                .Get(),
            &token),
        view->add_WindowCloseRequested(
            callback<ICoreWebView2WindowCloseRequestedEventHandler>([this](ICoreWebView2*,
                                                                           IUnknown*) -> HRESULT {
              if (window_ && window_->handle()) DestroyWindow(window_->handle());
              return S_OK;
            }).Get(),
            &token),
        view->add_ProcessFailed(callback<ICoreWebView2ProcessFailedEventHandler>(
                                    [this](ICoreWebView2* sender,
                                           ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
                                      processFailed(sender, args);
                                      return S_OK;
                                    })
                                    .Get(),
                                &token),
    };
    for (HRESULT each : added) {
      if (auto ok = check(each, "connecting to the web view's events"); !ok) return ok;
    }
    view_ = view;

    // The runtime goes into every document, the top frame's and any child
    // frame's, before its own scripts (it refuses to serve in a child frame
    // or another origin); the page is asked for only once that is in place.
    const HRESULT injected = view->AddScriptToExecuteOnDocumentCreated(
        wide(runtime_).c_str(),
        callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            [this](HRESULT result, LPCWSTR) -> HRESULT {
              if (auto ok = check(result, "installing the shell runtime"); !ok) {
                end(ok.error());
              } else if (view_) {
                const std::wstring start = wide(std::string(kOrigin) + startPath_);
                if (auto asked = check(view_->Navigate(start.c_str()), "opening the page");
                    !asked) {
                  end(asked.error());
                }
              }
              return S_OK;
            })
            .Get());
    return check(injected, "installing the shell runtime");
  }

  // ---- page files ----

  HRESULT answer(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (HRESULT got = args->get_Request(&request); FAILED(got)) return got;
    LPWSTR uri = nullptr;
    if (HRESULT got = request->get_Uri(&uri); FAILED(got)) return got;
    AssetResponse response{404, "text/plain; charset=utf-8", "Not Found", {}};
    if (auto path = requestPath(kOrigin, takeString(uri))) {
      if (*path == kRuntimePath) {
        response = {200, "text/javascript; charset=utf-8", kRuntimeCheck, {}};
      } else if (assets_) {
        response = assets_(*path);
      }
    }
    ComPtr<IStream> stream;
    stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                    static_cast<UINT>(response.body.size())));
    if (!stream) return E_OUTOFMEMORY;
    std::string headerLines = "Content-Type: " + response.contentType;
    // The page's security policy travels with every page file, as in the GTK window.
    if (!response.securityPolicy.empty()) {
      headerLines.append("\r\nContent-Security-Policy: ").append(response.securityPolicy);
    }
    const std::wstring headers = wide(headerLines);
    ComPtr<ICoreWebView2WebResourceResponse> reply;
    if (HRESULT made = environment_->CreateWebResourceResponse(
            stream.Get(), response.status, reasonPhrase(response.status), headers.c_str(), &reply);
        FAILED(made)) {
      return made;
    }
    return args->put_Response(reply.Get());
  }

  // ---- closing ----

  // The page may still have saves queued; a change it has confirmed must be
  // stored before the program ends. The page's hook settles once its save
  // chain has, and then says so on the channel in words only this host knows
  // (the key); a page that never answers gets the window closed after 5 s.
  bool finishSavesBeforeClose() {
    if (closing_) return true;  // already waiting
    if (!view_ || !loaded_) return false;
    closing_ = true;
    const std::string done =
        "window.chrome.webview.postMessage(" + shell::quoted(key_ + kClosedMessage) + ")";
    const std::wstring script = wide(
        "{ Promise.resolve().then(() => window.__quilvaneBeforeClose?.())"
        ".catch(() => {}).finally(() => " +
        done + "); }");
    if (FAILED(view_->ExecuteScript(script.c_str(), nullptr))) return false;
    // Without the timer nothing would end a wait for a page that never
    // answers: then the window closes at once.
    const UINT_PTR timer = SetTimer(window_->handle(), kCloseTimer, kCloseWaitMs,
                                    [](HWND window, UINT, UINT_PTR timer, DWORD) {
                                      KillTimer(window, timer);
                                      DestroyWindow(window);
                                    });
    if (timer == 0) {
      report(HRESULT_FROM_WIN32(GetLastError()), "waiting for the page's saves");
      closing_ = false;
      return false;
    }
    return true;
  }

  // Logoff, shutdown or restart. Once Windows has asked whether it may end
  // the session, the browser's processes may end, which is then no error.
  // When it does end, the page gets its chance to finish its saves (Windows
  // allows a few seconds; the close wait is within them), then the window goes.
  void sessionChanges(MainWindow::Session session) {
    sessionEnding_ = session != MainWindow::Session::kGoesOn;
    if (session != MainWindow::Session::kEnds || !window_ || !window_->handle()) return;
    if (!finishSavesBeforeClose()) {
      closeNow();
      return;
    }
    // Windows may end the program once this message returns: wait here.
    MSG message;
    bool quit = false;
    WPARAM status = 0;
    while (window_ && window_->handle()) {
      if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
        quit = true;
        status = message.wParam;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (quit) PostQuitMessage(static_cast<int>(status));
  }

  void closeNow() {
    if (window_ && window_->handle()) {
      KillTimer(window_->handle(), kCloseTimer);
      DestroyWindow(window_->handle());
    }
  }

  // ---- calls from the page ----

  // Only the runtime in our own top frame knows the key; a message from any
  // other frame, or while the view shows anything but our origin, is refused.
  void receive(ICoreWebView2WebMessageReceivedEventArgs* args) {
    LPWSTR source = nullptr;
    LPWSTR text = nullptr;
    const HRESULT gotSource = args->get_Source(&source);
    const std::string from = takeString(source);
    const HRESULT gotText = args->TryGetWebMessageAsString(&text);
    std::string message = takeString(text);
    report(gotSource, "reading a message's source");
    report(gotText, "reading a message");
    if (FAILED(gotSource) || FAILED(gotText)) return;

    // The page's answer to the close: its saves are done.
    if (closing_ && message == key_ + kClosedMessage) {
      closeNow();
      return;
    }
    // "<id>\n<key><call>": without an id there is nobody to answer.
    const std::size_t newline = message.find('\n');
    if (newline == std::string::npos || newline == 0 || newline > 15 ||
        message.find_first_not_of("0123456789") != newline) {
      return;
    }
    const std::uint64_t id = std::stoull(message.substr(0, newline));
    message.erase(0, newline + 1);

    LPWSTR shown = nullptr;
    const HRESULT gotShown = view_ ? view_->get_Source(&shown) : E_FAIL;
    const bool fromPage = SUCCEEDED(gotShown) && isOurs(takeString(shown)) && isOurs(from);
    const std::optional<std::string_view> call = behindKey(key_, message);
    if (!fromPage || !call) {
      replyTo(id, false, "call refused: not from the page");
      return;
    }

    pool_.submit([this, id, document = document_, message = std::string(*call)] {
      Bridge::Answer answer = bridge_.answerMessage(message);
      ui_.post([this, id, document, answer = std::move(answer)] {
        // Call ids start again in every document: an answer that arrives
        // after a reload would settle another call with the same id.
        if (document == document_) replyTo(id, answer.ok, answer.text);
      });
    });
  }

  void replyTo(std::uint64_t id, bool ok, const std::string& text) {
    if (!view_) return;
    const nlohmann::json wire = {{"id", id}, {"ok", ok}, {"text", text}};
    const std::string json = wire.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    report(view_->PostWebMessageAsJson(wide(json).c_str()), "answering a call");
  }

  // ---- failures of the view's processes ----

  // A crashed page process leaves a blank view; load the page again a few
  // times, then end the run with an error rather than loop. Without its
  // browser process the view is gone for good.
  void processFailed(ICoreWebView2* view, ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (auto ok = check(args->get_ProcessFailedKind(&kind), "reading a process failure"); !ok) {
      end(ok.error());
      return;
    }
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      // At a session's end Windows ends the browser's processes first.
      if (sessionEnding_) {
        closeNow();
        return;
      }
      end(std::string(kBrowserProcessEnded));
      return;
    }
    const std::wstring start = wide(std::string(kOrigin) + startPath_);
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
      // A page stuck in a loop or a hung renderer stays so: load it again.
      if (++unresponsive_ < kUnresponsiveReports) return;
      unresponsive_ = 0;
      printLine("the page has not been responding for a while: loading it again");
      if (auto ok = check(view->Navigate(start.c_str()), "reloading the page"); !ok)
        end(ok.error());
      return;
    }
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
      return;  // the view recovers itself
    if (!crashes_.crashed(CrashBudget::Clock::now())) {
      end(std::string(kPageProcessEnded));
      return;
    }
    if (auto ok = check(view->Navigate(start.c_str()), "reloading the page"); !ok) end(ok.error());
  }

  std::string name_;
  Bridge bridge_;
  AssetHandler assets_;
  ComPtr<ICoreWebView2Environment> environment_;
  std::string runtime_;
  const std::string key_;
  UiThread ui_;
  WorkerPool pool_;
  std::unique_ptr<MainWindow> window_;
  ComPtr<ICoreWebView2> view_;  // window thread only, like everything below
  bool loaded_ = false;
  std::string startPath_ = "/";
  std::string runError_;
  CrashBudget crashes_{kPageProcessCrashes, kPageProcessCrashWindow};
  bool closing_ = false;
  bool sessionEnding_ = false;
  // Every document the view shows gets a number of its own.
  std::uint64_t document_ = 0;
  int unresponsive_ = 0;
};

// Environment creation completes through the message loop; wait for it here.
Result<ComPtr<ICoreWebView2Environment>> createEnvironmentOnce(const Loader& loader,
                                                               const std::wstring& profile,
                                                               HRESULT& outcome) {
  bool done = false;
  outcome = E_FAIL;
  ComPtr<ICoreWebView2Environment> environment;
  const HRESULT asked =
      loader.createEnvironment(nullptr, profile.c_str(), nullptr,
                               callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                                   [&](HRESULT result, ICoreWebView2Environment* made) -> HRESULT {
                                     outcome = result;
                                     environment = made;
                                     done = true;
                                     return S_OK;
                                   })
                                   .Get());
  if (FAILED(asked)) {
    outcome = asked;
    if (asked == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return fail(missingRuntime(asked));
    return fail(failureText(kStartingWebView, asked));
  }
  MSG message;
  while (!done && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (auto ok = check(outcome, kStartingWebView); !ok) return fail(ok.error());
  if (!environment) return fail(std::string(kStartingWebView) + " failed: no environment");
  return environment;
}

// The profile may still be held by the browser of a run that is ending:
// asked again after a short wait.
Result<ComPtr<ICoreWebView2Environment>> createEnvironment(const Loader& loader,
                                                           const std::wstring& profile) {
  for (int attempt = 1;; ++attempt) {
    HRESULT outcome = S_OK;
    auto environment = createEnvironmentOnce(loader, profile, outcome);
    const bool busy = std::find(std::begin(kProfileBusy), std::end(kProfileBusy), outcome) !=
                      std::end(kProfileBusy);
    if (environment || !busy || attempt == kProfileAttempts) return environment;
    Sleep(kProfileRetryMs);
  }
}

// The roaming folder is where the profile belongs; on a school's network it
// is often redirected to a share, and a share that cannot be reached breaks
// the view. Then the local folder holds the profile, and a line says so.
Result<ComPtr<ICoreWebView2Environment>> createEnvironmentInProfile(const Loader& loader) {
  auto roaming = profileFolder(FOLDERID_RoamingAppData);
  if (!roaming) return fail(roaming.error());
  auto environment = createEnvironment(loader, roaming.value());
  if (environment || environment.error().starts_with(kRuntimeMissing)) return environment;
  auto local = profileFolder(FOLDERID_LocalAppData);
  if (!local) return environment;
  printLine("the web view's profile cannot be kept in " + utf8(roaming.value()) + " (" +
            environment.error() + "): keeping it in " + utf8(local.value()) + " instead");
  return createEnvironment(loader, local.value());
}

}  // namespace
}  // namespace webview2

Result<std::unique_ptr<Application>> createApplication(ApplicationOptions options) {
  using namespace webview2;
  // The web view and the save dialog want a single-threaded apartment on the window's thread.
  if (auto ok = check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE),
                      "starting COM");
      !ok) {
    return fail(ok.error());
  }
  // Ask for the runtime first: without it nothing below can work, and the
  // user needs to be told what to install rather than why a call failed.
  auto loader = loadLoader();
  if (!loader) return fail(loader.error());
  LPWSTR version = nullptr;
  const HRESULT found = loader.value().browserVersion(nullptr, &version);
  const bool installed = SUCCEEDED(found) && version != nullptr;
  CoTaskMemFree(version);
  if (!installed)
    return fail(missingRuntime(FAILED(found) ? found : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));

  Result<Bridge> bridge = Bridge::create(std::move(options.methods));
  if (!bridge) return fail(bridge.error());
  auto key = randomKey();
  if (!key) return fail(key.error());
  auto runtime =
      composeRuntime(webview2RuntimeSource(), webview2ChannelSource(), kOrigin, key.value());
  if (!runtime) return fail(runtime.error());
  auto environment = createEnvironmentInProfile(loader.value());
  if (!environment) return fail(environment.error());

  std::unique_ptr<Application> app = std::make_unique<WebView2Application>(
      std::move(options), std::move(bridge).value(), std::move(environment).value(),
      std::move(runtime).value(), std::move(key).value());
  return app;
}

void showFatalError(std::string_view message) {
  const webview2::MessageBoxText box = webview2::fatalErrorBox(message);
  // Modal to nothing: no window of ours exists yet, or it is beyond use.
  MessageBoxW(nullptr, webview2::wide(box.text).c_str(), webview2::wide(box.title).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace quilvane::shell
