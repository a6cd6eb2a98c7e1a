#include "loader.h"

#include <filesystem>
#include <vector>

#include "messages.h"

namespace quilvane::shell::webview2 {
namespace {

constexpr const wchar_t* kLoaderFile = L"WebView2Loader.dll";

template <class Function>
Function entry(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

Result<std::filesystem::path> executablePath() {
  std::vector<wchar_t> executable(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, executable.data(), static_cast<DWORD>(executable.size()));
    if (length == 0)
      return fail(failureText("GetModuleFileNameW", HRESULT_FROM_WIN32(GetLastError())));
    if (length < executable.size()) break;
    executable.resize(executable.size() * 2);
  }
  return std::filesystem::path(executable.data());
}

Result<Loader> loadLoader() {
  auto executable = executablePath();
  if (!executable) return fail(executable.error());
  // By its full path: never a DLL of that name found elsewhere on the system.
  const std::filesystem::path path = executable.value().parent_path() / kLoaderFile;
  const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    return fail(loaderMissingError(utf8(path.wstring()),
                                   failureText("loading it", HRESULT_FROM_WIN32(GetLastError()))));
  }
  Loader loader;
  loader.createEnvironment =
      entry<decltype(loader.createEnvironment)>(module, "CreateCoreWebView2EnvironmentWithOptions");
  loader.browserVersion = entry<decltype(loader.browserVersion)>(
      module, "GetAvailableCoreWebView2BrowserVersionString");
  if (!loader.createEnvironment || !loader.browserVersion) {
    return fail(loaderMissingError(utf8(path.wstring()), "it lacks the loader's entry points"));
  }
  return loader;  // kept loaded for the program's life
}

}  // namespace quilvane::shell::webview2
