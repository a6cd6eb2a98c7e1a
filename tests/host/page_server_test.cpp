#include "page_server.h"

#include <gtest/gtest.h>

#include <array>

namespace quilvane {
namespace {

// Two references to the board script: only the first may be rewritten.
constexpr std::string_view kIndex =
    R"(<html><script type="module" src="/app.js"></script><!-- src="/app.js" --></html>)";
constexpr std::string_view kRewritten =
    R"(<html><script type="module" src="/desktop.js"></script><!-- src="/app.js" --></html>)";

constexpr std::array<EmbeddedFile, 6> kFiles = {{
    {"index.html", kIndex},
    {"app.js", "export const board = 1;"},
    {"desktop.js", "import './app.js';"},
    {"style.css", "body{}"},
    {"assets/farm.jpg", "\xFF\xD8\xFF"},
    {"notes.unknownext", "?"},
}};

PageServer server() {
  auto created = PageServer::create(kFiles);
  EXPECT_TRUE(created.ok()) << created.error();
  return std::move(created).value();
}

TEST(PageServer, EntryPathsGetTheSameRewrittenDocument) {
  const PageServer pages = server();
  for (std::string_view path : {"/", "/index.html", "/?x=1", "/index.html?mode=farm#top"}) {
    SCOPED_TRACE(path);
    const auto response = pages.serve(path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(response.body, kRewritten);
  }
  // All requests share the one document built at start.
  EXPECT_EQ(pages.serve("/").body.data(), pages.serve("/index.html").body.data());
}

TEST(PageServer, StaticFilesKeepTheirBytesAndGetTypesByExtension) {
  const PageServer pages = server();
  struct Case {
    std::string_view path;
    std::string_view typePrefix;
    std::string_view body;
  };
  const Case cases[] = {
      {"/app.js", "text/javascript", "export const board = 1;"},
      {"/desktop.js", "text/javascript", "import './app.js';"},
      {"/style.css", "text/css", "body{}"},
      {"/assets/farm.jpg", "image/jpeg", "\xFF\xD8\xFF"},
      {"/app.js?v=2", "text/javascript", "export const board = 1;"},
      {"/notes.unknownext", "application/octet-stream", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto response = pages.serve(c.path);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType.substr(0, c.typePrefix.size()), c.typePrefix);
    EXPECT_EQ(response.body, c.body);
  }
}

TEST(PageServer, AnythingNotExactlyAnEmbeddedFileIs404) {
  const PageServer pages = server();
  for (std::string_view path : {
           "/INDEX.HTML",
           "/index.html/",
           "/Index.html",
           "/App.js",  // exact, case-sensitive
           "/assets/",
           "/assets",
           "/missing.js",
           "",
           "app.js",  // folders, missing, no root
           "/../index.html",
           "/assets/../app.js",
           "/./app.js",
           "//app.js",
           "/%2e%2e/app.js",
           "/..%2fapp.js",
           "/assets%2ffarm.jpg",  // encoded traversal
           "/etc/passwd",
           "/../../../../etc/passwd",
           "/assets/farm.jpg\\..\\..\\app.js",
       }) {
    SCOPED_TRACE(path);
    const auto response = pages.serve(path);
    EXPECT_EQ(response.status, 404);
    EXPECT_NE(response.body, kRewritten);
  }
}

// Every answer carries the page's policy: our own origin only, no frames, no
// inline script; the window sends it as the Content-Security-Policy header.
TEST(PageServer, EveryAnswerCarriesThePagePolicy) {
  const PageServer pages = server();
  for (std::string_view path : {"/", "/index.html", "/app.js", "/missing.js"}) {
    SCOPED_TRACE(path);
    const std::string policy(pages.serve(path).securityPolicy);
    EXPECT_EQ(policy, kPagePolicy);
  }
  const std::string policy(kPagePolicy);
  for (std::string_view directive :
       {"default-src 'none'", "script-src 'self'", "frame-src 'none'", "child-src 'none'",
        "connect-src 'self'", "img-src 'self'", "frame-ancestors 'none'"}) {
    EXPECT_NE(policy.find(directive), std::string::npos) << directive;
  }
  EXPECT_EQ(policy.find("unsafe"), std::string::npos);
}

TEST(PageServer, RefusesAFileSetWithoutEntryDocument) {
  const std::array<EmbeddedFile, 1> files = {{{"app.js", "x"}}};
  EXPECT_FALSE(PageServer::create(files).ok());
}

}  // namespace
}  // namespace quilvane
