#include "page_server.h"

#include <array>
#include <utility>

namespace quilvane {
namespace {

constexpr std::string_view kEntryHtmlType = "text/html; charset=utf-8";
constexpr std::string_view kNotFound = "404 page not found\n";

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

// Module scripts load only with a script type, so .js must never fall back
// to a generic type.
constexpr std::array<ContentType, 14> kContentTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".png", "image/png"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain; charset=utf-8"},
}};

std::string_view contentTypeFor(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string_view extension = path.substr(dot);
    for (const ContentType& known : kContentTypes) {
      if (known.extension == extension) return known.type;
    }
  }
  return "application/octet-stream";
}

}  // namespace

Result<PageServer> PageServer::create(std::span<const EmbeddedFile> files) {
  PageServer server;
  for (const EmbeddedFile& file : files) {
    // Folders are not served, whether or not the generator lists them.
    if (file.path.empty() || file.path.back() == '/') continue;
    server.files_.emplace(std::string(file.path), file.data);
  }

  const auto index = server.files_.find("index.html");
  if (index == server.files_.end()) return fail("open index.html: file does not exist");

  // Only the first reference is swapped: it is the one module script that
  // starts the board, and the bootstrap imports the board script itself.
  constexpr std::string_view from = R"(src="/app.js")";
  constexpr std::string_view to = R"(src="/desktop.js")";
  server.entry_ = std::string(index->second);
  if (const auto at = server.entry_.find(from); at != std::string::npos) {
    server.entry_.replace(at, from.size(), to);
  }
  return server;
}

shell::AssetResponse PageServer::serve(std::string_view path) const {
  // The shell hands over the path alone; should a query slip through, it
  // still must not change the answer.
  path = path.substr(0, path.find('?'));
  if (path == "/" || path == "/index.html") {
    return {200, std::string(kEntryHtmlType), entry_, kPagePolicy};
  }
  // Exact lookup in the compiled-in set: "..", "%2e", "//" or an absolute
  // file name are simply names that are not in it, so nothing outside the
  // set can be reached. Folders are not files and answer 404 too.
  if (path.size() > 1 && path.front() == '/') {
    if (const auto file = files_.find(path.substr(1)); file != files_.end()) {
      return {200, std::string(contentTypeFor(path)), file->second, kPagePolicy};
    }
  }
  return {404, "text/plain; charset=utf-8", kNotFound, kPagePolicy};
}

}  // namespace quilvane
