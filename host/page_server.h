#pragma once
// Answers the web view's requests from the compiled-in page files. "/" and
// "/index.html" get the entry document rewritten to start the desktop
// bootstrap; everything else is a static file server over the same set.
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "embedded_files.h"
#include "shell.h"

namespace quilvane {

// What the served page may load: its own files from its own origin and
// nothing else. No inline or evaluated script and no style sheet text or
// style attribute from markup (styles the page sets through element.style
// are not markup); pictures only from our files; no frame, worker, plug-in,
// form submission or base address; and no one may frame the page. The
// shell's runtime and the window's own scripts are injected by the window
// and are not page content.
inline constexpr std::string_view kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; font-src 'self'; media-src 'none'; object-src 'none'; "
    "frame-src 'none'; child-src 'none'; worker-src 'none'; manifest-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

class PageServer {
 public:
  // Fails when the set holds no "index.html"; the program then does not start.
  static Result<PageServer> create(std::span<const EmbeddedFile> files);

  // `path` is the decoded URL path without the query. Thread-safe (read-only).
  shell::AssetResponse serve(std::string_view path) const;

 private:
  PageServer() = default;
  std::string entry_;  // built once, immutable for the run
  std::map<std::string, std::string_view, std::less<>> files_;
};

}  // namespace quilvane
