// The shared table of roster documents (tests/validation/roster_cases.json),
// read by the host's validation here and by the page's normaliser in its own
// tests, so that both sides refuse the same documents.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "roster_codec.h"
#include "roster_validation.h"

namespace quilvane {
namespace {

using nlohmann::json;

json generatedMember(const std::string& id, std::size_t position) {
  return {{"id", id}, {"name", "成员" + std::to_string(position + 1)}, {"score", 0}};
}

// Expands {"generate": ...} as tests/validation/README.md describes it.
json expand(const json& document) {
  if (!document.is_object() || !document.contains("generate")) return document;
  const json& plan = document.at("generate");
  json out = {{"mode", "farm"}, {"muted", false}};
  if (plan.contains("members")) {
    json members = json::array();
    for (std::size_t i = 0; i < plan.at("members").get<std::size_t>(); ++i)
      members.push_back(generatedMember("m-" + std::to_string(i), i));
    out["members"] = std::move(members);
    return out;
  }
  json classes = json::array();
  for (const json& run : plan.at("classes")) {
    for (std::size_t n = 0; n < run.at(0).get<std::size_t>(); ++n) {
      const std::size_t k = classes.size();
      json members = json::array();
      for (std::size_t i = 0; i < run.at(1).get<std::size_t>(); ++i)
        members.push_back(generatedMember("m-" + std::to_string(k) + "-" + std::to_string(i), i));
      classes.push_back({{"id", "class-" + std::to_string(k)},
                         {"name", "班级" + std::to_string(k + 1)},
                         {"members", std::move(members)}});
    }
  }
  out["classes"] = std::move(classes);
  out["activeClassId"] = "class-0";
  return out;
}

// A case's document as the page sends it, surrogate escapes included.
std::string documentText(const json& document) {
  static const std::regex escaped(R"(\\\\u([dD][89a-fA-F][0-9a-fA-F]{2}))");
  return std::regex_replace(expand(document).dump(), escaped, R"(\u$1)");
}

json loadCases() {
  std::ifstream file(QUILVANE_ROSTER_CASES);
  std::stringstream text;
  text << file.rdbuf();
  // The table holds surrogates as the page sends them, as \uD800 escapes, some
  // unpaired, which nlohmann's reader refuses: they are read as plain text
  // here and become escapes again in documentText, for decodeRoster to repair.
  static const std::regex surrogate(R"(\\u([dD][89a-fA-F][0-9a-fA-F]{2}))");
  return json::parse(std::regex_replace(text.str(), surrogate, R"(\\u$1)"));
}

TEST(SharedRosterCases, HostMessagesMatchTheTable) {
  const json cases = loadCases();
  ASSERT_TRUE(cases.is_array());
  ASSERT_GT(cases.size(), 20u);
  for (const json& c : cases) {
    const std::string name = c.at("name").get<std::string>();
    SCOPED_TRACE(name);
    // One rule for the table itself: both sides refuse, or both accept.
    EXPECT_EQ(c.at("host").is_null(), c.at("page").is_null());

    const std::string text = documentText(c.at("document"));
    const Result<std::optional<RosterState>> decoded = decodeRoster(text);
    ASSERT_TRUE(decoded.ok() && decoded.value()) << decoded.error();
    const Status status = validateRoster(*decoded.value());
    if (c.at("host").is_null()) {
      EXPECT_TRUE(status.ok()) << status.error();
    } else {
      EXPECT_EQ(status.error(), c.at("host").get<std::string>());
    }
  }
}

}  // namespace
}  // namespace quilvane
