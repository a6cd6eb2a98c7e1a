// The loader's two entry points the program calls, in place of
// WebView2Loader.dll's: the runtime is "installed" unless the script says
// otherwise, and the environment is made from the window's message loop,
// as the real loader completes it.
#include "double.h"

namespace quilvane::webview2_double {
namespace {

std::string hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
  return text;
}

int attempts = 0;

}  // namespace
}  // namespace quilvane::webview2_double

using namespace quilvane::webview2_double;

HRESULT STDMETHODCALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  setWindowThread();
  enter("GetAvailableCoreWebView2BrowserVersionString");
  record({{"at", "version-asked"}, {"installed", !setup().runtimeMissing}});
  if (!version) return E_POINTER;
  *version = nullptr;
  if (setup().runtimeMissing) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  *version = taskString("120.0.0.0");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR profile, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  setWindowThread();
  enter("CreateCoreWebView2EnvironmentWithOptions");
  if (!handler) return E_POINTER;
  const std::wstring folder = profile ? profile : L"";
  const Setup& given = setup();
  HRESULT outcome = S_OK;
  if (++attempts <= given.environmentFailures) outcome = given.environmentFailure;
  if (!given.refusedProfilePart.empty() &&
      folder.find(given.refusedProfilePart) != std::wstring::npos) {
    outcome = given.refusedProfileFailure;
  }
  record({{"at", "environment"}, {"profile", utf8(folder.c_str())}, {"result", hex(outcome)}});
  handler->lpVtbl->AddRef(handler);
  later([handler, outcome] {
    ICoreWebView2Environment* environment = SUCCEEDED(outcome) ? makeEnvironment() : nullptr;
    handler->lpVtbl->Invoke(handler, outcome, environment);
    handler->lpVtbl->Release(handler);
    if (environment) environment->lpVtbl->Release(environment);
  });
  return S_OK;
}
