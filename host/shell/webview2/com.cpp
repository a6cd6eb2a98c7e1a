/*
 * Turns COM results and strings into the UTF-8 text used by the rest of the backend; report and
 * the header's check both take their wording from failureText.
 */
#include "com.h"

#include <cstdio>

#include "platform.h"

namespace quilvane::shell::webview2 {

std::wstring wide(std::string_view text) { return platform::wideFromUtf8(text); }

std::string utf8(std::wstring_view text) { return platform::utf8FromWide(text); }

std::string failureText(std::string_view what, HRESULT result) {
  std::wstring text = platform::systemMessage(static_cast<unsigned long>(result));
  // Drops the system sentence's closing period, which would otherwise sit in front of the
  // bracketed code.
  if (!text.empty() && text.back() == L'.') text.pop_back();
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
  std::string out = std::string(what) + " failed: ";
  out += text.empty() ? std::string("error") : utf8(text);
  return out + " (" + code + ")";
}

void report(HRESULT result, std::string_view what) {
  if (SUCCEEDED(result)) return;
  std::fprintf(stderr, "quilvane: %s\n", failureText(what, result).c_str());
  std::fflush(stderr);
}

std::string takeString(LPWSTR text) {
  if (!text) return {};
  std::string out = utf8(text);
  // The UTF-8 copy is complete, so the callee's buffer can go.
  CoTaskMemFree(text);
  return out;
}

}  // namespace quilvane::shell::webview2
