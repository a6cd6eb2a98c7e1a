// The GTK 3 + WebKitGTK backend of the window shell: the web context with the
// page's own scheme, the call channel from the page, host events to the page,
// and the main loop.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "../worker_pool.h"
#include "audio_sink_ranks.h"
#include "backend_text.h"
#include "bridge.h"
#include "crash_budget.h"
#include "gtk_window.h"
#include "runtime_source.h"
#include "shell.h"
#include "ui_thread.h"

namespace quilvane::shell {
namespace gtk {
namespace {

// The page lives at this fixed origin of our own scheme. Local storage is kept
// per origin, so the host name never changes; nothing else may load or talk
// to the host.
constexpr const char* kScheme = "quilvane";
constexpr const char* kOrigin = "quilvane://app";
constexpr const char* kChannel = "quilvane";
constexpr unsigned kRequestThreads = 4;
// Only test builds let WebDriver take the window over.
#ifdef QUILVANE_AUTOMATION
constexpr gboolean kControlledByAutomation = TRUE;
#else
constexpr gboolean kControlledByAutomation = FALSE;
#endif
// Besides the page's security policy, the engine's content blocker refuses
// every load that is not of our origin (the rules apply in order: block
// everything, then let our origin through, and the page's own blobs, which
// is how the engine reads a file the user picks for a restore). The page's
// own files load all the same, so the filter may arrive a moment after the
// first load has begun.
constexpr const char* kFilterId = "own-origin-only";
constexpr std::string_view kFilterRules =
    R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}},)"
    R"({"trigger":{"url-filter":"^quilvane://app/"},"action":{"type":"ignore-previous-rules"}},)"
    R"({"trigger":{"url-filter":"^blob:quilvane://app/"},"action":{"type":"ignore-previous-rules"}}])";
// A crashed web process is replaced and the page loaded again; more than 3
// crashes within 10 minutes end the run (CrashBudget).
constexpr std::size_t kWebProcessCrashes = 3;
constexpr auto kWebProcessCrashWindow = std::chrono::minutes(10);

// Served at kRuntimePath: the runtime itself is installed by the window into
// the top frame before any page script runs, so this only confirms it is there.
constexpr std::string_view kRuntimeCheck =
    "if (!window.quilvaneShell) throw new Error(\"the shell runtime is not available here\");\n";

// WebKit hands addresses over as C strings, none at all for a view that has
// shown nothing yet.
bool isOurs(const char* uri) { return uri && shell::isOurs(kOrigin, uri); }

std::string randomKey() {
  std::random_device device;
  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 32; ++i) key += digits[device() % 16];
  return key;
}

// The running executable's path, empty when the system does not say.
std::filesystem::path executablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

// The executable's file name names the web view's profile folder.
std::string executableName() {
  const std::filesystem::path path = executablePath();
  return path.empty() ? "quilvane" : path.filename().string();
}

// The folder beside the executable that holds the web process's extension
// (web_process/gl_driver_code.h): without it the window works the same.
std::string webProcessExtensionFolder() {
  const std::filesystem::path path = executablePath();
  return path.empty() ? std::string() : (path.parent_path() / "web-process").string();
}

// When the web process gives memory back (the caller frees the settings). It
// measures its own anonymous memory every 30 s (the default) against these
// fractions of the limit: from about 40 MB it drops what no part of the page
// uses any more (mostly the decoded pictures of themes no longer shown), from
// about 96 MB it releases more, compiled code included; it is never killed for
// its size. A first start uses about 26 MB of it, and about 50 MB once every
// theme has been shown twice. Resident memory of host, web and network process
// 35 s after that: 250 MiB instead of 284 (256 at start). Measured more often
// (every 5 s) it gave back more after a few awards to the whole class, but
// in a run of 1 000 fast awards (bench/window/session.mjs) the web process
// grew by 112 KiB an award and the process tree peaked at 323 MiB, where four
// runs with the default gave 17-20 KiB and 252-254 MiB (65 KiB and 324 once).
WebKitMemoryPressureSettings* webProcessMemorySettings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 120);
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.8);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.33);
  webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
  return settings;
}

#ifdef QUILVANE_AUTOMATION
// Test builds only: the window benchmark (bench/window/run.mjs) draws the same
// page under each policy; QUILVANE_ACCELERATION is "never", "always" or
// "on-demand", anything else keeps `chosen`.
WebKitHardwareAccelerationPolicy benchmarkedPolicy(WebKitHardwareAccelerationPolicy chosen) {
  const char* wanted = g_getenv("QUILVANE_ACCELERATION");
  if (!wanted) return chosen;
  const std::string_view name(wanted);
  if (name == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (name == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  if (name == "on-demand") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
  return chosen;
}
#endif

// Drawing without the compositor roughly halves the memory of the web
// process (about 230 MiB instead of 415 MiB PSS for host, web and network
// process together); the page's CSS motion still runs. It is also what the
// teacher sees best on a machine whose only GL is Mesa's software
// rasteriser (bench/window/run.mjs, 8 members, Xvfb, a loaded 15-core
// machine): with the compositor on and the engine's own GL set-up, awards
// took 0.7 s or more to reach the screen (most never within 2 s), effects
// ran at 3-13 fps, the web process used two cores idle in the balloon and
// sky themes and the tree peaked at 573 MiB PSS; without it, 0.16 s, 22-36
// fps, about 0.9 core in those themes (0.3 % in farm) and 243 MiB. The
// "always" policy with GL switched off here draws exactly like this one.
// Measured again (with a test run beside it): the compositor with Skia's CPU
// rasteriser (WEBKIT_SKIA_ENABLE_CPU_RENDERING=1) and Mesa compositing
// used 3.2 cores idle in balloon, ran effects at 11 fps and peaked at 368
// MiB, against 0.9 core, 27 fps and 277 MiB here.
// A machine with a hardware GPU was not measured, so it gets the same.
// (The idle figures are from before the page stepped its idle motion when
// painted so; balloon and sky now take about 5 % of a core.)
WebKitHardwareAccelerationPolicy windowPolicy() {
  constexpr WebKitHardwareAccelerationPolicy chosen = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
#ifdef QUILVANE_AUTOMATION
  return benchmarkedPolicy(chosen);
#else
  return chosen;
#endif
}

// A script run in our own origin's top frame before any of the page's.
void addUserScript(WebKitUserContentManager* content, const char* source,
                   const char* const* allowed) {
  WebKitUserScript* script =
      webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// A user-level sheet for our own origin's top frame: it wins over the page's
// rules, and only this backend's window sees it.
void addUserStyleSheet(WebKitUserContentManager* content, const char* css,
                       const char* const* allowed) {
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      css, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, allowed, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "Error";
  }
}

class GtkShellApplication final : public Application {
 public:
  GtkShellApplication(ApplicationOptions options, Bridge bridge)
      : name_(std::move(options.name)),
        bridge_(std::move(bridge)),
        assets_(std::move(options.assets)),
        key_(randomKey()),
        pool_(kRequestThreads) {
    const std::string profile = executableName();
    char* data = g_build_filename(g_get_user_data_dir(), profile.c_str(), nullptr);
    char* cache = g_build_filename(g_get_user_cache_dir(), profile.c_str(), nullptr);
    char* filters = g_build_filename(cache, "content-filters", nullptr);
    filterStore_ = webkit_user_content_filter_store_new(filters);
    g_free(filters);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache, nullptr);
    g_free(data);
    g_free(cache);
    WebKitMemoryPressureSettings* memory = webProcessMemorySettings();
    context_ =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                        "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    g_object_unref(manager);
    webkit_web_context_register_uri_scheme(context_, kScheme, onSchemeRequest, this, nullptr);
    const std::string extensions = webProcessExtensionFolder();
    if (!extensions.empty())
      webkit_web_context_set_web_extensions_directory(context_, extensions.c_str());
#ifdef QUILVANE_AUTOMATION
    // Test builds only: lets WebKitWebDriver drive the main window.
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(onAutomationStarted), this);
#endif
  }

  ~GtkShellApplication() override {
    g_cancellable_cancel(filterCall_);
    g_object_unref(filterCall_);
    if (content_) g_object_unref(content_);
    g_object_unref(filterStore_);
    ui_.shutdown();
    pool_.stop();
    window_.reset();
    if (context_) g_object_unref(context_);
  }

  Window& createWindow(const WindowOptions& options) override {
    if (window_) return *window_;
    startPath_ = options.startPath;
    window_ = std::make_unique<MainWindow>(options, makeView(), kOrigin + startPath_, ui_, [] {
      if (gtk_main_level() > 0) gtk_main_quit();
    });
    return *window_;
  }

  void emit(std::string_view event, std::string_view sender) override {
    const std::string script = "{ window.__quilvaneDeliver?.(" + shell::quoted(event) + ", " +
                               shell::quoted(sender) + "); }";
    post([this, script] {
      // Before the page has loaded there is nobody to listen.
      if (!window_ || !window_->view() || !window_->pageLoaded()) return;
      webkit_web_view_evaluate_javascript(window_->view(), script.c_str(), -1, nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    });
  }

  bool present() override {
    // Decided on the main thread, where a close begins: a window asked for
    // while it closes would be raised and then go all the same.
    auto shown = std::make_shared<std::atomic<bool>>(false);
    const bool ran = ui_.run([this, shown](const std::shared_ptr<UiTask>& task) {
      if (window_ && window_->widget() && !window_->closing()) {
        gtk_window_present(window_->widget());
        *shown = true;
      }
      task->finish();
    });
    return ran && *shown;
  }

  Status run() override {
    if (!window_) return fail("the application has no window");
    // Told to end (the session ends, `kill`, Ctrl+C in a terminal): there is
    // no time to wait for the store or to ask, but what the page could not
    // store yet goes to the recovery file before the window goes.
    guint ends[3] = {};
    int signals[3] = {SIGTERM, SIGHUP, SIGINT};
    for (int i = 0; i < 3; ++i) ends[i] = g_unix_signal_add(signals[i], onToldToEnd, this);
    gtk_main();
    for (guint end : ends) g_source_remove(end);
    ui_.shutdown();
    pool_.stop();
    if (!runError_.empty()) return fail(runError_);
    return success();
  }

 private:
  WebKitWebView* makeView() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string runtime =
        replaceAll(replaceAll(std::string(runtimeSource()), "@ORIGIN@", kOrigin), "@KEY@", key_);
    const std::string pattern = std::string(kOrigin) + "/*";
    const char* allowed[] = {pattern.c_str(), nullptr};
    addUserScript(content, runtime.c_str(), allowed);
    const WebKitHardwareAccelerationPolicy policy = windowPolicy();
    // Without a compositor every frame is painted by the web process; the
    // page then picks motion that changes the screen less often.
    if (policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) {
      addUserScript(content, "document.documentElement.dataset.paint = 'software';", allowed);
    }
    // The page's font stack begins with two families that only exist on other
    // systems ("PingFang SC", "Microsoft YaHei"); here the engine asks fontconfig
    // for each of them, for every weight and size the page uses, before it
    // settles on system-ui, and that matching is paid before the first render.
    // This sheet names what it settles on: window screenshots with either stack
    // are identical pixel for pixel (fonts-noto-cjk, page language zh-CN).
    // What is left is still matched once for each weight the page uses, for
    // both names: system-ui is the desktop's interface font (GNOME's setting,
    // "Cantarell" by default and not installed here) and sans-serif becomes
    // fontconfig's first alias ("DejaVu LGC Sans", not installed either); both
    // settle on Noto Sans. Those 46 matches cost the web process about 70 ms of
    // fontconfig before the first redraw. A sheet naming "Noto Sans" halved
    // that and drew the same pixels, but moved the median start by 0-40 ms,
    // within the spread between runs (bench/startup/run.mjs, in turns). It is
    // not used: the family the engine settles on follows the desktop's
    // settings and installed fonts, and a wrong guess would change the text a
    // teacher sees.
    addUserStyleSheet(content, ":root { font-family: system-ui, sans-serif !important; }", allowed);
    // The engine's own scrollbars here are overlay indicators: every pointer
    // move over the view shows the page's and the roster list's, and each then
    // fades for up to 2.5 s, one repaint of its column a frame. Without a
    // compositor such a frame paints the box around everything that changed
    // in it, so while a figure's effects run the column widens every effect
    // frame to the window's full height (bench/window/run.mjs, farm, 8
    // members: effects 37 fps at 72 % of a core; with the fade gone 49 fps at
    // 50 %). Styled scrollbars are drawn once and stay put, as Chromium's do.
    // `scrollbar-width` set by the page would make the engine ignore them.
    addUserStyleSheet(
        content,
        "* { scrollbar-width: auto !important; }"
        "::-webkit-scrollbar { width: 10px; height: 10px; }"
        "::-webkit-scrollbar-track, ::-webkit-scrollbar-corner { background: transparent; }"
        "::-webkit-scrollbar-thumb { border: 2px solid transparent; border-radius: 5px;"
        " background: #ffffff38 padding-box; }"
        "::-webkit-scrollbar-thumb:hover, ::-webkit-scrollbar-thumb:active {"
        " background-color: #ffffff66; }",
        allowed);
#ifdef QUILVANE_AUTOMATION
    addUserScript(content, std::string(renderProbeSource()).c_str(), allowed);
#endif
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel,
                                                                           nullptr);
    g_signal_connect(content,
                     (std::string("script-message-with-reply-received::") + kChannel).c_str(),
                     G_CALLBACK(onMessage), this);

    WebKitSettings* settings = webkit_settings_new();
#ifdef QUILVANE_AUTOMATION
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#else
    // Release builds: no inspector.
    webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, policy);
    // Besides this, the web process's memory limits (webProcessMemorySettings)
    // and the GL driver's code given back (web_process/gl_driver_code.h),
    // nothing is tuned for memory, because nothing else measured made a
    // difference: switching off engine features the page never uses (speech
    // synthesis, WebGL, media source, WebCodecs, gamepads, notifications) and
    // the document-viewer cache model each left the peak of a first start where
    // it was. The engine builds those parts on first use; what a start costs is
    // mostly its libraries being mapped.

    // Award sounds may start without a prior click (the board is the only page).
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                     "settings", settings, "website-policies", policies,
                     "is-controlled-by-automation", kControlledByAutomation, nullptr));
    // Kept for the content filter, which is compiled while the page loads.
    content_ = content;
    GBytes* rules = g_bytes_new_static(kFilterRules.data(), kFilterRules.size());
    webkit_user_content_filter_store_save(filterStore_, kFilterId, rules, filterCall_,
                                          onFilterReady, this);
    g_bytes_unref(rules);
    g_object_unref(settings);
    g_object_unref(policies);

    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(view, "close", G_CALLBACK(onClose), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
#ifndef QUILVANE_AUTOMATION
    g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), this);
#endif
    return view;
  }

  static void onFilterReady(GObject* store, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    if (filter) {
      // Only once the application is gone is the call cancelled, and then
      // there is no filter either.
      webkit_user_content_manager_add_filter(static_cast<GtkShellApplication*>(self)->content_,
                                             filter);
      webkit_user_content_filter_unref(filter);
    } else if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      // The security policy still holds; the filter only adds to it.
      g_printerr("content filter not compiled: %s\n", error ? error->message : "no reason given");
    }
    if (error) g_error_free(error);
  }

  // ---- page files ----

  static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<GtkShellApplication*>(self)->answer(request);
  }

  void answer(WebKitURISchemeRequest* request) {
    AssetResponse response{404, "text/plain; charset=utf-8", "Not Found", {}};
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (auto path = uri ? requestPath(kOrigin, uri) : std::nullopt) {
      if (*path == kRuntimePath) {
        response = {200, "text/javascript; charset=utf-8", kRuntimeCheck, {}};
      } else if (assets_) {
        response = assets_(*path);
      }
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(
        response.body.data(), static_cast<gssize>(response.body.size()), nullptr);
    WebKitURISchemeResponse* reply =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
    webkit_uri_scheme_response_set_status(reply, response.status, reasonPhrase(response.status));
    webkit_uri_scheme_response_set_content_type(reply, response.contentType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", response.contentType.c_str());
    if (!response.securityPolicy.empty()) {
      const std::string policy(response.securityPolicy);
      soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply, headers);
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
  }

  // ---- calls from the page ----

  static gboolean onMessage(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<GtkShellApplication*>(self)->receive(value, reply);
    return TRUE;
  }

  // Only the runtime in our own top frame knows the key; a message from any
  // other frame, or while the view shows anything but our origin, is refused.
  void receive(JSCValue* value, WebKitScriptMessageReply* reply) {
    std::string message;
    if (jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      message = text;
      g_free(text);
    }
    const bool fromPage =
        window_ && window_->view() && isOurs(webkit_web_view_get_uri(window_->view()));
    const std::optional<std::string_view> call = behindKey(key_, message);
    if (!fromPage || !call) {
      webkit_script_message_reply_return_error_message(reply, "call refused: not from the page");
      return;
    }

    webkit_script_message_reply_ref(reply);
    JSCContext* context = jsc_value_get_context(value);
    g_object_ref(context);
    pool_.submit([this, message = std::string(*call), reply, context] {
      Bridge::Answer answer = bridge_.answerMessage(message);
      post([reply, context, ok = answer.ok, text = std::move(answer.text)] {
        if (ok) {
          JSCValue* answer = jsc_value_new_string(context, text.c_str());
          webkit_script_message_reply_return_value(reply, answer);
          g_object_unref(answer);
        } else {
          webkit_script_message_reply_return_error_message(reply, text.c_str());
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
      });
    });
  }

  // ---- navigation, windows, menus ----

  // The view only ever shows our own origin: links and scripts cannot take it
  // elsewhere, in the top frame or in a sub-frame, and no new window opens.
  // No sub-frame shows a document at all, not even one of ours: the page has
  // none, and a frame of our origin could reach the top frame's globals. (The
  // page's security policy refuses frames as well; this holds without it.)
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE &&
        !webkit_response_policy_decision_is_main_frame_main_resource(
            WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      if (!isOurs(webkit_uri_request_get_uri(request))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;
  }

  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer) {
    return TRUE;  // release builds show no context menu
  }

  static gboolean onToldToEnd(gpointer self) {
    auto* app = static_cast<GtkShellApplication*>(self);
    if (app->window_) app->window_->endNow();
    return G_SOURCE_CONTINUE;
  }

  // The page or the automation asks to close: the same way out as the
  // window's close button, so queued saves are finished first.
  static void onClose(WebKitWebView*, gpointer self) {
    auto* app = static_cast<GtkShellApplication*>(self);
    if (app->window_) app->window_->close();
  }

  // A crashed web process leaves a blank window; load the page again, unless
  // it has crashed more than kWebProcessCrashes times within
  // kWebProcessCrashWindow: then end the run with an error rather than loop.
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                     gpointer self) {
    auto* app = static_cast<GtkShellApplication*>(self);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    if (!app->crashes_.crashed(CrashBudget::Clock::now())) {
      app->runError_ = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                           ? "the web process exceeded its memory limit"
                           : "the web process ended unexpectedly";
      gtk_main_quit();
      return;
    }
    webkit_web_view_load_uri(view, (kOrigin + app->startPath_).c_str());
  }

#ifdef QUILVANE_AUTOMATION
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer self) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, static_cast<GtkShellApplication*>(self)->name_.c_str());
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateAutomationView), self);
  }

  // The driver takes over the main window's own view (built for automation in
  // test builds), so tests see exactly what a user would.
  static WebKitWebView* onCreateAutomationView(WebKitAutomationSession*, gpointer self) {
    auto* app = static_cast<GtkShellApplication*>(self);
    return app->window_ ? app->window_->view() : nullptr;
  }
#endif

  std::string name_;
  Bridge bridge_;
  AssetHandler assets_;
  const std::string key_;
  UiThread ui_;
  WorkerPool pool_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentFilterStore* filterStore_ = nullptr;
  GCancellable* filterCall_ = g_cancellable_new();
  WebKitUserContentManager* content_ = nullptr;
  std::unique_ptr<MainWindow> window_;
  std::string startPath_ = "/";
  std::string runError_;
  CrashBudget crashes_{kWebProcessCrashes, kWebProcessCrashWindow};
};

}  // namespace
}  // namespace gtk

Result<std::unique_ptr<Application>> createApplication(ApplicationOptions options) {
  Result<Bridge> bridge = Bridge::create(std::move(options.methods));
  if (!bridge) return fail(bridge.error());
  // The window class the desktop entry names (StartupWMClass).
  g_set_prgname("quilvane");
  // The view draws without the compositor (see makeView), so nothing in this
  // process draws with GL. Left alone, GDK probes GLX when it opens the display
  // and the web context builds a GL context for WebKit's DMA-BUF frame
  // transport: with Mesa's software GL that is about 100 ms of start-up spent
  // before the page is even asked for. Without them frames travel in shared
  // memory, as they do without the compositor anyway. Set before GTK starts and
  // before any thread does; only WebKit's own processes inherit them, as this
  // program starts no other.
  bool withoutGl = true;
#ifdef QUILVANE_AUTOMATION
  // Test builds only: the window benchmark's runs with the compositor keep the
  // engine's own GL set-up (QUILVANE_GL_DEFAULTS=1).
  withoutGl = g_strcmp0(g_getenv("QUILVANE_GL_DEFAULTS"), "1") != 0;
#endif
  if (withoutGl) {
    g_setenv("GDK_GL", "disable", TRUE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    // WebKit hands the web process the GPU's render node, which this process
    // finds by starting EGL on the display: that loads the whole GL driver (with
    // Mesa, LLVM as well), about 24 MiB resident here, only to read a device
    // name. Without the compositor and the DMA-BUF transport the web process
    // never opens that device, so naming no device costs the page nothing.
    // The web process still starts EGL of its own (surfaceless) when it makes
    // the page: WebKitGTK 2.50 reads the compositing setting there before the
    // view's settings reach it, sees its default (on) and loads the GL driver,
    // Mesa with LLVM here, about 28 MiB of the web process's PSS. No setting
    // or variable of the engine avoids that, and the engine alone measured in
    // bench/startup pays it too; the program's web process extension gives the
    // driver's code back once the page is up (web_process/gl_driver_code.h).
    g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", TRUE);
  }
  // The sound output's audio sink; see audio_sink_ranks.h. Inherited the same way.
  const char* ranks = g_getenv("GST_PLUGIN_FEATURE_RANK");
  g_setenv("GST_PLUGIN_FEATURE_RANK", gtk::withJackSinkRankedOut(ranks ? ranks : "").c_str(), TRUE);
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail("cannot open the display (is DISPLAY set?)");
  }
  g_set_application_name(options.name.c_str());
  std::unique_ptr<Application> app =
      std::make_unique<gtk::GtkShellApplication>(std::move(options), std::move(bridge).value());
  return app;
}

}  // namespace quilvane::shell
