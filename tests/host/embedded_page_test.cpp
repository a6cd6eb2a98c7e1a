// The page server over the page files actually compiled into the program.
#include <gtest/gtest.h>

#include "embedded_files.h"
#include "page_server.h"

namespace quilvane {
namespace {

TEST(EmbeddedPage, EntryDocumentStartsTheDesktopBootstrap) {
  auto created = PageServer::create(embeddedFiles());
  ASSERT_TRUE(created.ok()) << created.error();
  const auto entry = created.value().serve("/");
  ASSERT_EQ(entry.status, 200);
  // Without this swap the desktop build would start the board with no bridge.
  EXPECT_NE(entry.body.find(R"(src="/desktop.js")"), std::string_view::npos);
  EXPECT_EQ(entry.body.find(R"(src="/app.js")"), std::string_view::npos);

  for (std::string_view script : {"/desktop.js", "/app.js", "/sounds.js"}) {
    SCOPED_TRACE(script);
    const auto response = created.value().serve(script);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentType.rfind("text/javascript", 0), 0u);
  }
  EXPECT_EQ(created.value().serve("/style.css").contentType.rfind("text/css", 0), 0u);
}

TEST(EmbeddedPage, EveryEmbeddedFileIsServedWithAKnownType) {
  auto created = PageServer::create(embeddedFiles());
  ASSERT_TRUE(created.ok()) << created.error();
  for (const EmbeddedFile& file : embeddedFiles()) {
    if (file.path == "index.html") continue;  // answered by the entry document
    SCOPED_TRACE(file.path);
    const auto response = created.value().serve(std::string("/").append(file.path));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, file.data);
    EXPECT_NE(response.contentType, "application/octet-stream");
  }
}

}  // namespace
}  // namespace quilvane
