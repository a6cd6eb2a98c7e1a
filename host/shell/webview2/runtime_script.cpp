#include "runtime_script.h"

#include "backend_text.h"

namespace quilvane::shell::webview2 {
namespace {

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++found;
  }
  return found;
}

}  // namespace

Result<std::string> composeRuntime(std::string_view runtime, std::string_view channel,
                                   std::string_view origin, std::string_view key) {
  if (count(runtime, kRuntimeChannel) != 1) {
    return fail("the shell runtime does not name its channel exactly once");
  }
  std::string body = replaceAll(std::string(runtime), kRuntimeChannel, "quilvaneChannel");
  body = replaceAll(replaceAll(std::move(body), "@ORIGIN@", origin), "@KEY@", key);
  return "(() => {\n" + std::string(channel) + "\nif (!quilvaneChannel) return;\n" + body +
         "\n})();\n";
}

}  // namespace quilvane::shell::webview2
