// The environment, controller, view, settings and event objects of the
// double. The view holds one document at a time: a navigation the backend
// lets start replaces it, as a real page load does.
#include <shlwapi.h>

#include <memory>

#include "event_args.h"

namespace quilvane::webview2_double {
namespace {

std::string hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
  return text;
}

// ---- settings: every value the backend sets is recorded ----

struct Settings : Com<Settings> {
  static inline const IID* const kInterfaces[] = {
      &IID_ICoreWebView2Settings,  &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
      &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6};
};

#define QUILVANE_SETTING(member)                                      \
  t.put_##member = [](ICoreWebView2Settings6*, BOOL value) {          \
    enter("Settings.put_" #member);                                   \
    record({{"at", "setting"}, {"name", #member}, {"value", value}}); \
    return S_OK;                                                      \
  }

Settings* makeSettings() {
  return made<Settings>(
      "ICoreWebView2Settings", +[](ICoreWebView2Settings6Vtbl& t) {
        QUILVANE_SETTING(IsScriptEnabled);
        QUILVANE_SETTING(IsWebMessageEnabled);
        QUILVANE_SETTING(AreDefaultScriptDialogsEnabled);
        QUILVANE_SETTING(IsStatusBarEnabled);
        QUILVANE_SETTING(AreDevToolsEnabled);
        QUILVANE_SETTING(AreDefaultContextMenusEnabled);
        QUILVANE_SETTING(AreHostObjectsAllowed);
        QUILVANE_SETTING(IsZoomControlEnabled);
        QUILVANE_SETTING(IsBuiltInErrorPageEnabled);
        QUILVANE_SETTING(AreBrowserAcceleratorKeysEnabled);
        QUILVANE_SETTING(IsPasswordAutosaveEnabled);
        QUILVANE_SETTING(IsGeneralAutofillEnabled);
        QUILVANE_SETTING(IsPinchZoomEnabled);
        QUILVANE_SETTING(IsSwipeNavigationEnabled);
      });
}

#undef QUILVANE_SETTING

// ---- the view ----

constexpr HRESULT kClosed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

}  // namespace

nlohmann::json windowState(HWND window) {
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  RECT frame{};
  GetWindowRect(window, &frame);
  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const auto style = static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE));
  // The window's own background: a brush of one colour, or a system colour.
  std::string background = "system";
  LOGBRUSH brush{};
  const auto painted = reinterpret_cast<HGDIOBJ>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
  if (reinterpret_cast<std::uintptr_t>(painted) > COLOR_MENUBAR + 1 &&
      GetObjectW(painted, sizeof brush, &brush) == sizeof brush) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(brush.lbColor),
                  GetGValue(brush.lbColor), GetBValue(brush.lbColor));
    background = text;
  }
  return {{"title", utf8(title)},
          {"width", frame.right - frame.left},
          {"height", frame.bottom - frame.top},
          {"minWidth", limits.ptMinTrackSize.x},
          {"minHeight", limits.ptMinTrackSize.y},
          {"visible", IsWindowVisible(window) != FALSE},
          {"maximised", IsZoomed(window) != FALSE},
          {"captioned", (style & WS_CAPTION) == WS_CAPTION},
          {"clipsChildren", (style & WS_CLIPCHILDREN) != 0},
          {"background", background},
          {"screenWidth", GetSystemMetrics(SM_CXSCREEN)},
          {"screenHeight", GetSystemMetrics(SM_CYSCREEN)}};
}

namespace {

struct View : Com<View> {
  static inline const IID* const kInterfaces[] = {&IID_ICoreWebView2};

  HWND parentWindow = nullptr;
  bool closed = false;
  bool fullscreenElement = false;
  std::string source = "about:blank";
  std::uint64_t documents = 0;
  std::uint64_t navigations = 0;
  bool pageStarted = false;
  std::string runtimeKey;
  std::string closeText;
  Settings* settings = nullptr;

  Handlers<ICoreWebView2WebResourceRequestedEventHandler> requested;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> messages;
  Handlers<ICoreWebView2NavigationStartingEventHandler> starting;
  Handlers<ICoreWebView2NavigationStartingEventHandler> frameStarting;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> newWindows;
  Handlers<ICoreWebView2NavigationCompletedEventHandler> completed;
  Handlers<ICoreWebView2ContainsFullScreenElementChangedEventHandler> fullscreenChanged;
  Handlers<ICoreWebView2WindowCloseRequestedEventHandler> closeRequested;
  Handlers<ICoreWebView2ProcessFailedEventHandler> failed;
  Handlers<ICoreWebView2PermissionRequestedEventHandler> permissions;

  ~View() {
    if (settings) Settings::release(settings);
  }

  ICoreWebView2* self() { return as<ICoreWebView2>(); }

  void close() {
    closed = true;
    requested.clear();
    messages.clear();
    starting.clear();
    frameStarting.clear();
    newWindows.clear();
    completed.clear();
    fullscreenChanged.clear();
    closeRequested.clear();
    failed.clear();
    permissions.clear();
  }

  // A top-level navigation: the backend may cancel it; otherwise a new
  // document replaces the old one and loads.
  void startNavigation(const std::string& uri, const char* by) {
    if (closed) return;
    const std::uint64_t id = ++navigations;
    NavigationArgs* args = makeNavigationArgs(uri, id);
    starting.invoke(self(), args->as<ICoreWebView2NavigationStartingEventArgs>());
    const bool cancelled = args->cancel != FALSE;
    NavigationArgs::release(args);
    record({{"at", "navigation"}, {"by", by}, {"uri", uri}, {"cancelled", cancelled}});
    if (cancelled) return;
    ++documents;
    source = uri;
    later([this, id] {
      if (closed) return;
      CompletedArgs* done = makeCompletedArgs(id);
      completed.invoke(self(), done->as<ICoreWebView2NavigationCompletedEventArgs>());
      CompletedArgs::release(done);
      record({{"at", "loaded"}, {"document", documents}, {"window", windowState(parentWindow)}});
      if (!pageStarted) {
        pageStarted = true;
        startPage();
      }
    });
  }

  // ---- what the page does ----

  void request(const std::string& uri) {
    if (closed) return;
    RequestArgs* args = makeRequestArgs(uri);
    requested.invoke(self(), args->as<ICoreWebView2WebResourceRequestedEventArgs>());
    nlohmann::json line = {{"at", "response"}, {"uri", uri}};
    if (const Response* response = args->response) {
      line["status"] = response->status;
      line["reason"] = response->reason;
      line["headers"] = response->headers;
      line["size"] = response->body.size();
      line["body"] = response->body;
    } else {
      line["status"] = nullptr;
    }
    RequestArgs::release(args);
    record(line);
  }

  void message(const std::string& from, const std::string& text) {
    if (closed) return;
    MessageArgs* args = makeMessageArgs(from, text);
    messages.invoke(self(), args->as<ICoreWebView2WebMessageReceivedEventArgs>());
    MessageArgs::release(args);
  }

  void navigate(const std::string& uri, bool frame) {
    if (closed) return;
    if (!frame) {
      startNavigation(uri, "page");
      return;
    }
    NavigationArgs* args = makeNavigationArgs(uri, ++navigations);
    frameStarting.invoke(self(), args->as<ICoreWebView2NavigationStartingEventArgs>());
    record({{"at", "frame-navigation"}, {"uri", uri}, {"cancelled", args->cancel != FALSE}});
    NavigationArgs::release(args);
  }

  void newWindow(const std::string& uri) {
    if (closed) return;
    NewWindowArgs* args = makeNewWindowArgs(uri);
    newWindows.invoke(self(), args->as<ICoreWebView2NewWindowRequestedEventArgs>());
    record({{"at", "new-window"},
            {"uri", uri},
            {"handled", args->handled != FALSE},
            {"opened", args->newWindowSet}});
    NewWindowArgs::release(args);
  }

  void permission(int kind, const std::string& uri) {
    if (closed) return;
    PermissionArgs* args = makePermissionArgs(kind, uri);
    permissions.invoke(self(), args->as<ICoreWebView2PermissionRequestedEventArgs>());
    const char* state = args->state == COREWEBVIEW2_PERMISSION_STATE_DENY    ? "deny"
                        : args->state == COREWEBVIEW2_PERMISSION_STATE_ALLOW ? "allow"
                                                                             : "default";
    record({{"at", "permission"}, {"kind", kind}, {"uri", uri}, {"state", state}});
    PermissionArgs::release(args);
  }

  void fullscreen(bool on) {
    if (closed) return;
    fullscreenElement = on;
    fullscreenChanged.invoke(self(), static_cast<IUnknown*>(nullptr));
    record({{"at", "fullscreen"}, {"on", on}, {"window", windowState(parentWindow)}});
  }

  void processFailed(int kind) {
    if (closed) return;
    FailedArgs* args = makeFailedArgs(kind);
    failed.invoke(self(), args->as<ICoreWebView2ProcessFailedEventArgs>());
    FailedArgs::release(args);
  }
};

// The script's hold on the one view.
class ViewPage final : public Page {
 public:
  explicit ViewPage(View* view) : view_(view) { View::addRef(view_); }
  ~ViewPage() override { View::release(view_); }
  ViewPage(const ViewPage&) = delete;
  ViewPage& operator=(const ViewPage&) = delete;

  void request(const std::string& uri) override { view_->request(uri); }
  void message(const std::string& source, const std::string& text) override {
    view_->message(source, text);
  }
  void navigate(const std::string& uri, bool frame) override { view_->navigate(uri, frame); }
  void newWindow(const std::string& uri) override { view_->newWindow(uri); }
  void permission(int kind, const std::string& uri) override { view_->permission(kind, uri); }
  void fullscreen(bool on) override { view_->fullscreen(on); }
  void processFailed(int kind) override { view_->processFailed(kind); }
  HWND parent() const override { return view_->parentWindow; }
  const std::string& key() const override { return view_->runtimeKey; }
  const std::string& closeAnswer() const override { return view_->closeText; }

 private:
  View* view_;
};

std::unique_ptr<ViewPage> thePage;

// The runtime script names the run's key once: `const key = "<32 hex digits>"`.
std::string keyIn(const std::string& script) {
  const std::string mark = "const key = \"";
  const std::size_t at = script.find(mark);
  if (at == std::string::npos) return {};
  const std::size_t end = script.find('"', at + mark.size());
  return end == std::string::npos ? std::string()
                                  : script.substr(at + mark.size(), end - at - mark.size());
}

// The close script posts one quoted text; the page answers with exactly that.
std::string closeTextIn(const std::string& script) {
  const std::string mark = "postMessage(";
  const std::size_t at = script.find(mark);
  if (at == std::string::npos) return {};
  const std::size_t end = script.find(')', at);
  const nlohmann::json text = nlohmann::json::parse(
      script.substr(at + mark.size(), end - at - mark.size()), nullptr, false);
  return text.is_string() ? text.get<std::string>() : std::string();
}

#define QUILVANE_EVENT(event, member)                                                     \
  t.add_##event = [](ICoreWebView2* self, auto* handler, EventRegistrationToken* token) { \
    enter("add_" #event);                                                                 \
    View* view = View::of(self);                                                          \
    if (view->closed) return kClosed;                                                     \
    return view->member.add(handler, token);                                              \
  };                                                                                      \
  t.remove_##event = [](ICoreWebView2*, EventRegistrationToken) {                         \
    enter("remove_" #event);                                                              \
    return S_OK;                                                                          \
  }

View* makeView(HWND parent) {
  View* view = made<View>(
      "ICoreWebView2", +[](ICoreWebView2Vtbl& t) {
        QUILVANE_EVENT(WebResourceRequested, requested);
        QUILVANE_EVENT(WebMessageReceived, messages);
        QUILVANE_EVENT(NavigationStarting, starting);
        QUILVANE_EVENT(FrameNavigationStarting, frameStarting);
        QUILVANE_EVENT(NewWindowRequested, newWindows);
        QUILVANE_EVENT(NavigationCompleted, completed);
        QUILVANE_EVENT(ContainsFullScreenElementChanged, fullscreenChanged);
        QUILVANE_EVENT(WindowCloseRequested, closeRequested);
        QUILVANE_EVENT(ProcessFailed, failed);
        QUILVANE_EVENT(PermissionRequested, permissions);
        t.get_Settings = [](ICoreWebView2* self, ICoreWebView2Settings** out) {
          enter("get_Settings");
          View* view = View::of(self);
          Settings::addRef(view->settings);
          *out = view->settings->as<ICoreWebView2Settings>();
          return S_OK;
        };
        t.AddWebResourceRequestedFilter = [](ICoreWebView2*, LPCWSTR uri,
                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
          enter("AddWebResourceRequestedFilter");
          record({{"at", "request-filter"}, {"uri", utf8(uri)}, {"context", context}});
          return S_OK;
        };
        t.AddScriptToExecuteOnDocumentCreated =
            [](ICoreWebView2* self, LPCWSTR script,
               ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
              enter("AddScriptToExecuteOnDocumentCreated");
              View* view = View::of(self);
              if (view->closed) return kClosed;
              const std::string text = utf8(script);
              view->runtimeKey = keyIn(text);
              record({{"at", "document-script"}, {"size", text.size()}, {"key", view->runtimeKey}});
              if (handler) {
                handler->lpVtbl->AddRef(handler);
                later([handler] {
                  handler->lpVtbl->Invoke(handler, S_OK, L"1");
                  handler->lpVtbl->Release(handler);
                });
              }
              return S_OK;
            };
        t.Navigate = [](ICoreWebView2* self, LPCWSTR uri) {
          enter("Navigate");
          View* view = View::of(self);
          if (view->closed) return kClosed;
          const std::string target = utf8(uri);
          record({{"at", "navigate"}, {"uri", target}, {"key-known", !view->runtimeKey.empty()}});
          View::addRef(view);
          later([view, target] {
            view->startNavigation(target, "host");
            View::release(view);
          });
          return S_OK;
        };
        t.Reload = [](ICoreWebView2* self) {
          enter("Reload");
          View* view = View::of(self);
          if (view->closed) return kClosed;
          record({{"at", "reload"}});
          View::addRef(view);
          later([view] {
            view->startNavigation(view->source, "reload");
            View::release(view);
          });
          return S_OK;
        };
        t.get_Source = [](ICoreWebView2* self, LPWSTR* out) {
          enter("get_Source");
          *out = taskString(View::of(self)->source);
          return S_OK;
        };
        t.ExecuteScript = [](ICoreWebView2* self, LPCWSTR script,
                             ICoreWebView2ExecuteScriptCompletedHandler* handler) {
          enter("ExecuteScript");
          View* view = View::of(self);
          if (view->closed) return kClosed;
          const std::string text = utf8(script);
          if (text.find("__quilvaneBeforeClose") != std::string::npos) {
            view->closeText = closeTextIn(text);
            record({{"at", "close-asked"}, {"document", view->documents}});
            reached("close-asked");
          } else if (text.find("__quilvaneDeliver") != std::string::npos) {
            record({{"at", "deliver"}, {"document", view->documents}, {"script", text}});
          } else {
            record({{"at", "script"}, {"script", text}});
          }
          if (handler) {
            handler->lpVtbl->AddRef(handler);
            later([handler] {
              handler->lpVtbl->Invoke(handler, S_OK, L"null");
              handler->lpVtbl->Release(handler);
            });
          }
          return S_OK;
        };
        t.PostWebMessageAsJson = [](ICoreWebView2* self, LPCWSTR json) {
          enter("PostWebMessageAsJson");
          View* view = View::of(self);
          if (view->closed) return kClosed;
          const nlohmann::json message = nlohmann::json::parse(utf8(json), nullptr, false);
          record({{"at", "reply"}, {"document", view->documents}, {"message", message}});
          if (message.is_object() && message.contains("id"))
            reached("reply " + message["id"].dump());
          return S_OK;
        };
        t.get_ContainsFullScreenElement = [](ICoreWebView2* self, BOOL* out) {
          enter("get_ContainsFullScreenElement");
          *out = View::of(self)->fullscreenElement ? TRUE : FALSE;
          return S_OK;
        };
      });
  view->parentWindow = parent;
  view->settings = makeSettings();
  return view;
}

#undef QUILVANE_EVENT

// ---- the controller ----

struct Controller : Com<Controller> {
  static inline const IID* const kInterfaces[] = {&IID_ICoreWebView2Controller,
                                                  &IID_ICoreWebView2Controller2};
  View* view = nullptr;
  bool visible = true;
  ~Controller() {
    if (view) View::release(view);
  }
};

Controller* makeController(HWND parent) {
  Controller* controller = made<Controller>(
      "ICoreWebView2Controller", +[](ICoreWebView2Controller2Vtbl& t) {
        t.get_CoreWebView2 = [](ICoreWebView2Controller2* self, ICoreWebView2** out) {
          enter("Controller.get_CoreWebView2");
          View* view = Controller::of(self)->view;
          View::addRef(view);
          *out = view->self();
          return S_OK;
        };
        t.put_Bounds = [](ICoreWebView2Controller2*, RECT bounds) {
          enter("Controller.put_Bounds");
          record({{"at", "bounds"},
                  {"width", bounds.right - bounds.left},
                  {"height", bounds.bottom - bounds.top}});
          return S_OK;
        };
        t.get_IsVisible = [](ICoreWebView2Controller2* self, BOOL* out) {
          *out = Controller::of(self)->visible ? TRUE : FALSE;
          return S_OK;
        };
        t.put_IsVisible = [](ICoreWebView2Controller2* self, BOOL visible) {
          enter("Controller.put_IsVisible");
          Controller* controller = Controller::of(self);
          const bool was = controller->visible;
          controller->visible = visible != FALSE;
          if (was != controller->visible) {
            record({{"at", "view-visible"}, {"value", controller->visible}});
            if (controller->visible) reached("view-visible");
          }
          return S_OK;
        };
        t.MoveFocus = [](ICoreWebView2Controller2*, COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
          enter("Controller.MoveFocus");
          record({{"at", "focus"}, {"reason", reason}});
          return S_OK;
        };
        t.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller2*) {
          enter("Controller.NotifyParentWindowPositionChanged");
          return S_OK;
        };
        t.put_DefaultBackgroundColor = [](ICoreWebView2Controller2*, COREWEBVIEW2_COLOR color) {
          enter("Controller.put_DefaultBackgroundColor");
          char text[16];
          std::snprintf(text, sizeof text, "#%02x%02x%02x", color.R, color.G, color.B);
          record({{"at", "view-background"}, {"color", text}, {"alpha", color.A}});
          return S_OK;
        };
        t.Close = [](ICoreWebView2Controller2* self) {
          enter("Controller.Close");
          record({{"at", "controller-close"}});
          Controller::of(self)->view->close();
          return S_OK;
        };
      });
  controller->view = makeView(parent);
  thePage = std::make_unique<ViewPage>(controller->view);
  return controller;
}

// ---- the environment ----

struct Environment : Com<Environment> {
  static inline const IID* const kInterfaces[] = {&IID_ICoreWebView2Environment};
};

}  // namespace

Page* page() { return thePage.get(); }

ICoreWebView2Environment* makeEnvironment() {
  Environment* environment = made<Environment>(
      "ICoreWebView2Environment", +[](ICoreWebView2EnvironmentVtbl& t) {
        t.CreateCoreWebView2Controller =
            [](ICoreWebView2Environment*, HWND parent,
               ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
              enter("Environment.CreateCoreWebView2Controller");
              if (!handler) return E_INVALIDARG;
              record({{"at", "controller-asked"}, {"window", windowState(parent)}});
              handler->lpVtbl->AddRef(handler);
              HRESULT outcome = setup().controllerFailure;
              if (setup().closeBeforeController) {
                // The teacher closes the window during a slow first start; the
                // view's creation then ends with E_ABORT, as documented.
                PostMessageW(parent, WM_CLOSE, 0, 0);
                outcome = E_ABORT;
              }
              later([handler, parent, outcome] {
                Controller* controller = nullptr;
                if (SUCCEEDED(outcome)) controller = makeController(parent);
                record({{"at", "controller-made"}, {"result", hex(outcome)}});
                handler->lpVtbl->Invoke(
                    handler, outcome,
                    controller ? controller->as<ICoreWebView2Controller>() : nullptr);
                handler->lpVtbl->Release(handler);
                if (controller) Controller::release(controller);
              });
              return S_OK;
            };
        t.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content, int status,
                                         LPCWSTR reason, LPCWSTR headers,
                                         ICoreWebView2WebResourceResponse** out) {
          enter("Environment.CreateWebResourceResponse");
          Response* response = makeResponse();
          response->status = status;
          response->reason = utf8(reason);
          response->headers = utf8(headers);
          if (content) {
            char buffer[4096];
            ULONG read = 0;
            while (SUCCEEDED(content->lpVtbl->Read(content, buffer, sizeof buffer, &read)) &&
                   read > 0) {
              response->body.append(buffer, read);
            }
          }
          *out = response->as<ICoreWebView2WebResourceResponse>();
          return S_OK;
        };
        t.get_BrowserVersionString = [](ICoreWebView2Environment*, LPWSTR* out) {
          *out = taskString("120.0.0.0");
          return S_OK;
        };
      });
  return environment->as<ICoreWebView2Environment>();
}

}  // namespace quilvane::webview2_double
