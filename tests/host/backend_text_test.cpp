#include "backend_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quilvane::shell {
namespace {

// The origins the two backends serve the page at.
constexpr std::string_view kGtk = "quilvane://app";
constexpr std::string_view kWebView2 = "https://quilvane.example";

struct AddressCase {
  const char* what;
  std::string_view origin;
  std::string uri;
  bool ours;                        // isOurs: the view may show it, a call may come from it
  std::optional<std::string> path;  // requestPath: what the page server is asked for
};

const AddressCase kAddressCases[] = {
    {"the entry document", kGtk, "quilvane://app/", true, "/"},
    {"a page file", kWebView2, "https://quilvane.example/app.js", true, "/app.js"},
    {"a file in a folder", kGtk, "quilvane://app/assets/farm.jpg", true, "/assets/farm.jpg"},
    {"the origin alone is its root", kGtk, "quilvane://app", false, "/"},
    {"the query is not the path", kWebView2, "https://quilvane.example/?v=2", true, "/"},
    {"the origin's query", kGtk, "quilvane://app?v=2", false, "/"},
    {"nor is the fragment", kGtk, "quilvane://app/index.html#top", true, "/index.html"},
    {"an escape in the query stays undecoded", kGtk, "quilvane://app/a?%zz", true, "/a"},
    {"escapes decode once", kWebView2, "https://quilvane.example/%E5%90%8D%2541", true, "/名%41"},
    {"either case of hex digits", kGtk, "quilvane://app/%e5%90%8d", true, "/名"},
    {"an encoded slash is a slash", kGtk, "quilvane://app/assets%2Ffarm.jpg", true,
     "/assets/farm.jpg"},
    // Dot segments reach the page server as they are; it knows only exact names.
    {"traversal stays a name", kWebView2, "https://quilvane.example/../etc/passwd", true,
     "/../etc/passwd"},
    {"encoded traversal stays a name", kGtk, "quilvane://app/%2e%2e%2f%2e%2e%2fetc", true,
     "/../../etc"},
    {"a plus is no space", kGtk, "quilvane://app/a+b", true, "/a+b"},
    {"an encoded NUL", kGtk, "quilvane://app/index.html%00.js", true, std::nullopt},
    {"an escape cut short at the end", kWebView2, "https://quilvane.example/a%4", true,
     std::nullopt},
    {"a lone percent", kGtk, "quilvane://app/%", true, std::nullopt},
    {"an escape cut short by the query", kGtk, "quilvane://app/a%4?x", true, std::nullopt},
    {"no hex digits", kGtk, "quilvane://app/%zz", true, std::nullopt},
    {"half a hex pair", kWebView2, "https://quilvane.example/%4g", true, std::nullopt},
    {"a longer host name", kGtk, "quilvane://application/", false, std::nullopt},
    {"a host that only starts like ours", kWebView2, "https://quilvane.example.com/", false,
     std::nullopt},
    {"another port", kGtk, "quilvane://app:8080/", false, std::nullopt},
    {"a user name", kWebView2, "https://evil@quilvane.example/", false, std::nullopt},
    {"another scheme", kWebView2, "http://quilvane.example/", false, std::nullopt},
    {"the other backend's origin", kGtk, "https://quilvane.example/", false, std::nullopt},
    {"another host", kGtk, "https://example.org/app.js", false, std::nullopt},
    {"a blob of our origin is not a page", kWebView2, "blob:https://quilvane.example/x", false,
     std::nullopt},
    {"nothing", kGtk, "", false, std::nullopt},
};

TEST(BackendText, OurAddressesAndThePathsTheyName) {
  for (const AddressCase& c : kAddressCases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.uri);
    EXPECT_EQ(isOurs(c.origin, c.uri), c.ours);
    EXPECT_EQ(requestPath(c.origin, c.uri), c.path);
  }
}

TEST(BackendText, OnlyAMessageBehindTheWholeKeyIsACall) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  struct Case {
    const char* what;
    std::string message;
    std::optional<std::string> call;
  };
  const Case cases[] = {
      {"the key and a call", key + R"({"name":"x"})", R"({"name":"x"})"},
      {"the key alone", key, ""},
      {"no key", R"({"name":"x"})", std::nullopt},
      {"a key cut short", key.substr(0, 31), std::nullopt},
      {"one digit off", key.substr(0, 31) + "0{}", std::nullopt},
      {"the key further on", " " + key + "{}", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string_view> call = behindKey(key, c.message);
    EXPECT_EQ(call ? std::optional<std::string>(*call) : std::nullopt, c.call);
  }
  EXPECT_EQ(behindKey("", "{}"), std::nullopt) << "a backend without a key takes no call";
}

TEST(BackendText, QuotedTextIsAStringLiteralThatAlwaysParses) {
  struct Case {
    const char* what;
    std::string text;
    std::string literal;
  };
  const Case cases[] = {
      {"an event name", "projection:exited", R"("projection:exited")"},
      {"quotes and backslashes", R"(a"b\c)", R"("a\"b\\c")"},
      {"line breaks cannot end the literal", "a\nb\r\u2028", "\"a\\nb\\r\u2028\""},
      {"other control characters", std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"Chinese stays as it is", "主窗口", "\"主窗口\""},
      {"a stray byte becomes U+FFFD", "a\xff", "\"a\uFFFD\""},
      {"nothing", "", R"("")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shell::quoted(c.text), c.literal);
  }
}

TEST(BackendText, ReplaceAllFillsEveryPlaceholderOnce) {
  struct Case {
    const char* what;
    std::string text, from, to, result;
  };
  const Case cases[] = {
      {"each occurrence", "@KEY@+@KEY@", "@KEY@", "k", "k+k"},
      {"what is put in is not searched again", "@K@", "@K@", "@K@@K@", "@K@@K@"},
      {"a replacement that contains the pattern", "aa", "a", "ba", "baba"},
      {"a shorter replacement", "xxxx", "xx", "x", "xx"},
      {"nothing to replace", "abc", "@ORIGIN@", "o", "abc"},
      {"an empty pattern changes nothing", "abc", "", "z", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(replaceAll(c.text, c.from, c.to), c.result);
  }
}

}  // namespace
}  // namespace quilvane::shell
