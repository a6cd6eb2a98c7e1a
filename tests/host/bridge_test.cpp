#include "bridge.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace quilvane::shell {
namespace {

// A service whose methods show what the dispatcher hands them and how it
// treats each kind of outcome.
struct Probe {
  std::vector<std::string> received;

  Bridge bridge() {
    return Bridge::create(
               {
                   {"main.Probe.Echo", 2,
                    [this](const std::vector<std::string>& args) {
                      received = args;
                      return Result<Reply>(Reply::text(args[0] + "|" + args[1]));
                    }},
                   {"main.Probe.Fail", 0,
                    [](const auto&) {
                      return Result<Reply>(
                          fail("数据库已在其他窗口修改，请先导出当前备份，再重启应用"));
                    }},
                   {"main.Probe.Throw", 0,
                    [](const auto&) -> Result<Reply> { throw std::runtime_error("boom"); }},
                   {"main.Probe.ThrowAnything", 0, [](const auto&) -> Result<Reply> { throw 42; }},
                   {"main.Probe.Unbound", 0, nullptr},
               })
        .value();
  }
};

TEST(Bridge, PassesArgumentsInOrderAndTheResultUnchanged) {
  Probe probe;
  const auto reply = probe.bridge().dispatch("main.Probe.Echo", {"{\"a\":1}", "7"});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply.value().kind, Reply::Kind::Text);
  EXPECT_EQ(reply.value().body, "{\"a\":1}|7");
}

TEST(Bridge, AMethodErrorReachesThePageCharacterForCharacter) {
  Probe probe;
  const auto reply = probe.bridge().dispatch("main.Probe.Fail", {});
  EXPECT_EQ(reply.error(), "数据库已在其他窗口修改，请先导出当前备份，再重启应用");
}

TEST(Bridge, EveryBridgeFailureIsARejectionNamingTheMethod) {
  Probe probe;
  const Bridge bridge = probe.bridge();
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::string> args;
    std::string mentions;
  };
  const Case cases[] = {
      {"unknown method", "main.Probe.Missing", {}, "main.Probe.Missing"},
      {"name is exact", "main.probe.echo", {"1", "2"}, "main.probe.echo"},
      {"too few arguments", "main.Probe.Echo", {"1"}, "main.Probe.Echo"},
      {"too many arguments", "main.Probe.Echo", {"1", "2", "3"}, "main.Probe.Echo"},
      {"stray exception", "main.Probe.Throw", {}, "boom"},
      {"stray non-exception", "main.Probe.ThrowAnything", {}, "main.Probe.ThrowAnything"},
      {"method without handler", "main.Probe.Unbound", {}, "main.Probe.Unbound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reply = bridge.dispatch(c.name, c.args);
    ASSERT_FALSE(reply.ok());
    EXPECT_NE(reply.error().find(c.mentions), std::string::npos) << reply.error();
  }
  EXPECT_TRUE(probe.received.empty()) << "a refused call must not reach its method";
}

TEST(Bridge, WireMessageCarriesTheNameAndEachArgumentAsJsonText) {
  Probe probe;
  const auto reply = probe.bridge().dispatchMessage(
      R"({"name":"main.Probe.Echo","args":["{\"名\":\"李\"}","\"x\""]})");
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(probe.received, (std::vector<std::string>{R"({"名":"李"})", R"("x")"}));
}

TEST(Bridge, MalformedWireMessagesAreRejected) {
  Probe probe;
  const Bridge bridge = probe.bridge();
  for (std::string_view message : {
           "",
           "not json",
           "[]",
           "\"main.Probe.Fail\"",
           "{}",
           R"({"name":1,"args":[]})",
           R"({"name":"main.Probe.Fail"})",
           R"({"name":"main.Probe.Fail","args":{}})",
           R"({"name":"main.Probe.Echo","args":[1,2]})",
           R"({"name":"main.Probe.Fail","args":[]} trailing)",
       }) {
    SCOPED_TRACE(message);
    const auto reply = bridge.dispatchMessage(message);
    ASSERT_FALSE(reply.ok());
    EXPECT_FALSE(reply.error().empty());
  }
  EXPECT_TRUE(probe.received.empty());
}

TEST(Bridge, ANameBoundTwiceIsRefusedAtConstruction) {
  const auto reply = [](const char* body) {
    return [body](const auto&) { return Result<Reply>(Reply::text(body)); };
  };
  const auto twice = Bridge::create({
      {"main.Probe.Load", 0, reply("first")},
      {"main.Probe.Other", 0, reply("other")},
      {"main.Probe.Load", 1, reply("second")},
  });
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error(), "method \"main.Probe.Load\" is bound twice");

  // Names differing only in letter case are different names.
  const auto distinct = Bridge::create({
      {"main.Probe.Load", 0, reply("first")},
      {"main.Probe.load", 0, reply("second")},
  });
  ASSERT_TRUE(distinct.ok()) << distinct.error();
  EXPECT_EQ(distinct.value().dispatch("main.Probe.load", {}).value().body, "second");
}

TEST(Bridge, ReplyWireFormKeepsKindAndBody) {
  struct Case {
    Reply reply;
    const char* kind;
  };
  const Case cases[] = {
      {Reply::text("/home/老师/班级 \"一\"-排行榜.xlsx"), "text"},
      {Reply::text(""), "text"},
      {Reply::json(R"({"revision":3,"state":null})"), "json"},
      {Reply::empty(), "json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.body);
    const auto wire = nlohmann::json::parse(Bridge::encodeReply(c.reply));
    EXPECT_EQ(wire.at("kind"), c.kind);
    EXPECT_EQ(wire.at("body"), c.reply.body);
  }
}

}  // namespace
}  // namespace quilvane::shell
