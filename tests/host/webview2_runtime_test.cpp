// The page-side script of the WebView2 backend: the GTK runtime composed with
// WebView2's channel, run in fake windows by node (webview2_runtime_harness.mjs).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fake_shell.h"
#include "runtime_script.h"

namespace quilvane {
namespace {

using shell::webview2::composeRuntime;

constexpr const char* kOrigin = "https://quilvane.example";
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

TEST(WebView2Runtime, RunsInOurTopFrameOnlyAndAnswersCallsById) {
#ifdef _WIN32
  GTEST_SKIP() << "runs the script in Linux's node, which the Windows build cannot start";
#else
  auto script = composeRuntime(webview2RuntimeSource(), webview2ChannelSource(), kOrigin, kKey);
  ASSERT_TRUE(script.ok()) << script.error();
  EXPECT_EQ(script.value().find("@KEY@"), std::string::npos);
  EXPECT_EQ(script.value().find("@ORIGIN@"), std::string::npos);
  EXPECT_EQ(script.value().find(shell::webview2::kRuntimeChannel), std::string::npos);

  testing::TempDir dir;
  std::ofstream(dir / "runtime.js") << script.value();
  const std::string command = std::string(QUILVANE_NODE) + " " + QUILVANE_RUNTIME_HARNESS + " '" +
                              (dir / "runtime.js") + "' " + kOrigin + " " + kKey + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << output;
  EXPECT_NE(output.find("all checks passed"), std::string::npos) << output;
#endif
}

TEST(WebView2Runtime, ARuntimeThatDoesNotNameItsChannelOnceIsRefused) {
  const std::string channel(shell::webview2::kRuntimeChannel);
  const std::string twice = std::string(channel).append(";").append(channel);
  for (const std::string& runtime : {std::string("(() => {})();"), twice}) {
    SCOPED_TRACE(runtime);
    EXPECT_EQ(composeRuntime(runtime, "const quilvaneChannel = null;", kOrigin, kKey).error(),
              "the shell runtime does not name its channel exactly once");
  }
}

}  // namespace
}  // namespace quilvane
