#pragma once
// WebView2Loader.dll, loaded from the program's own folder when the program
// first asks for the runtime. Linked at load time instead, a copy of the
// program without it (copied alone, or started from inside the zip) would
// stop in Windows' own DLL error before main, and the teacher would never
// learn what is missing.
#include <filesystem>

#include "com.h"

namespace quilvane::shell::webview2 {

struct Loader {
  decltype(&CreateCoreWebView2EnvironmentWithOptions) createEnvironment = nullptr;
  decltype(&GetAvailableCoreWebView2BrowserVersionString) browserVersion = nullptr;
};

// The running program's own file (any length of path).
Result<std::filesystem::path> executablePath();

// The loader beside the executable; kLoaderMissing when it is not there.
Result<Loader> loadLoader();

}  // namespace quilvane::shell::webview2
