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

class PageServer {
 public:
  // Fails when the set holds no "index.html" (start-up step 4).
  static Result<PageServer> create(std::span<const EmbeddedFile> files);

  // `path` is the decoded URL path without the query. Thread-safe (read-only).
  shell::AssetResponse serve(std::string_view path) const;

 private:
  PageServer() = default;
  std::string entry_;  // built once, immutable for the run
  std::map<std::string, std::string_view, std::less<>> files_;
};

}  // namespace quilvane
