#include "roster_validation.h"

#include <gtest/gtest.h>

#include <string>

#include "case_text.h"
#include "roster_codec.h"

namespace quilvane {
namespace {

constexpr const char* kFormat = "名单格式无效";
constexpr const char* kMember = "名单包含无效或重复的成员：";
constexpr const char* kClass = "班级名称或编号无效，或存在重复班级";
constexpr const char* kActive = "当前班级不存在";

struct Case {
  const char* description;
  const char* document;  // JSON, read by the codec
  std::string expected;  // "" when the document is valid
};

// A failing case names itself and its document, not the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.description << ": " << testing::caseText(c.document) << " expecting "
       << testing::caseText(c.expected);
}

class Validation : public ::testing::TestWithParam<Case> {};

TEST_P(Validation, Message) {
  const Case& c = GetParam();
  Result<std::optional<RosterState>> decoded = decodeRoster(c.document);
  ASSERT_TRUE(decoded.ok() && decoded.value()) << decoded.error();
  const Status status = validateRoster(*decoded.value());
  EXPECT_EQ(status.error(), c.expected);
  EXPECT_EQ(status.ok(), c.expected.empty());
}

// Members "a" / "b" with the given third member spliced in.
#define WITH_MEMBER(m) R"({"members":[{"id":"a","name":"甲","score":1},)" m R"(]})"
#define ONE_CLASS(members) \
  R"({"classes":[{"id":"c","name":"一班","members":[)" members R"(]}],"activeClassId":"c"})"

const Case kCases[] = {
    // top-level list, used only when there are no classes
    {"top_level_list_missing", R"({"mode":"farm"})", kFormat},
    {"top_level_list_null", R"({"members":null})", kFormat},
    {"top_level_list_empty", R"({"members":[]})", ""},
    {"top_level_members_valid_whatever_active_and_mode",
     R"({"members":[{"id":"a","name":"甲"}],"activeClassId":"x","mode":"?"})", ""},
    // member reasons, one message for all
    {"member_id_blank_space", WITH_MEMBER(R"({"id":" ","name":"乙"})"),
     std::string(kMember) + "乙"},
    {"member_id_ideographic_space", WITH_MEMBER(R"({"id":"\u3000","name":"乙"})"),
     std::string(kMember) + "乙"},
    {"member_id_empty", WITH_MEMBER(R"({"name":"乙"})"), std::string(kMember) + "乙"},
    {"member_name_blank_reports_the_blank_name", WITH_MEMBER(R"({"id":"b","name":" \u00a0\t"})"),
     std::string(kMember) + " \u00a0\t"},
    {"member_name_empty", WITH_MEMBER(R"({"id":"b","name":""})"), kMember},
    {"score_minus_one", WITH_MEMBER(R"({"id":"b","name":"乙","score":-1})"),
     std::string(kMember) + "乙"},
    {"score_most_negative", WITH_MEMBER(R"({"id":"b","name":"乙","score":-9223372036854775808})"),
     std::string(kMember) + "乙"},
    {"score_2_pow_53_minus_1_passes",
     WITH_MEMBER(R"({"id":"b","name":"乙","score":9007199254740991})"), ""},
    {"score_2_pow_53_fails", WITH_MEMBER(R"({"id":"b","name":"乙","score":9007199254740992})"),
     std::string(kMember) + "乙"},
    {"duplicate_member_id", WITH_MEMBER(R"({"id":"a","name":"乙"})"), std::string(kMember) + "乙"},
    {"duplicate_member_name_reports_the_later", WITH_MEMBER(R"({"id":"b","name":"甲"})"),
     std::string(kMember) + "甲"},
    {"names_differing_by_a_trailing_space_are_distinct", WITH_MEMBER(R"({"id":"b","name":"甲 "})"),
     ""},
    {"ids_differing_in_case_are_distinct", WITH_MEMBER(R"({"id":"A","name":"乙"})"), ""},
    {"name_text_is_reported_untrimmed", WITH_MEMBER(R"({"id":" ","name":" 乙 "})"),
     std::string(kMember) + " 乙 "},
    {"first_invalid_member_is_reported",
     R"({"members":[{"id":"a","name":"甲","score":-5},{"id":"","name":"乙"}]})",
     std::string(kMember) + "甲"},
    // classes
    {"class_list_empty_fails_on_active_class",
     R"({"classes":[],"members":[{"id":"a","name":"甲"}],"activeClassId":"a"})", kActive},
    {"class_id_blank",
     R"({"classes":[{"id":"\u2028","name":"一班","members":[]}],"activeClassId":"\u2028"})",
     kClass},
    {"class_name_blank",
     R"({"classes":[{"id":"c","name":"\u3000","members":[]}],"activeClassId":"c"})", kClass},
    {"class_id_repeated",
     R"({"classes":[{"id":"c","name":"一班","members":[]},{"id":"c","name":"二班","members":[]}],"activeClassId":"c"})",
     kClass},
    {"class_name_repeated",
     R"({"classes":[{"id":"c","name":"一班","members":[]},{"id":"d","name":"一班","members":[]}],"activeClassId":"c"})",
     kClass},
    {"class_members_missing", R"({"classes":[{"id":"c","name":"一班"}],"activeClassId":"c"})",
     kFormat},
    {"active_class_unknown",
     R"({"classes":[{"id":"c","name":"一班","members":[]}],"activeClassId":"C"})", kActive},
    {"active_class_missing", R"({"classes":[{"id":"c","name":"一班","members":[]}]})", kActive},
    {"one_class_valid", ONE_CLASS(R"({"id":"a","name":"甲","score":30,"demo":true})"), ""},
    {"one_class_with_bad_member", ONE_CLASS(R"({"id":"a","name":"甲","score":-1})"),
     std::string(kMember) + "甲"},
    {"same_member_in_two_classes_passes",
     R"({"classes":[{"id":"c","name":"一班","members":[{"id":"a","name":"甲"}]},{"id":"d","name":"二班","members":[{"id":"a","name":"甲"}]}],"activeClassId":"d"})",
     ""},
    {"member_failure_ends_before_a_later_bad_class",
     R"({"classes":[{"id":"c","name":"一班","members":[{"id":"","name":"甲"}]},{"id":"c","name":"一班","members":[]}],"activeClassId":"x"})",
     std::string(kMember) + "甲"},
    {"bad_class_is_reported_before_its_members",
     R"({"classes":[{"id":"c","name":" ","members":[{"id":"","name":"甲"}]}],"activeClassId":"c"})",
     kClass},
    {"top_level_list_ignored_when_classes_exist",
     R"({"members":[{"id":"","name":""}],"classes":[{"id":"c","name":"一班","members":[]}],"activeClassId":"c"})",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Roster, Validation, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.description;
                         });

// Blank is judged by the Unicode White_Space property together with the
// invisible U+200B, U+200C, U+200D, U+2060 and U+FEFF, and nothing else.
TEST(Blank, WhiteSpaceCharacters) {
  const char* whiteSpace[] = {"\t",     "\n",     "\v",     "\f",     "\r",     " ",
                              "\u0085", "\u00a0", "\u1680", "\u2000", "\u2005", "\u200a",
                              "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", " \u3000\t",
                              "\u200b", "\u200c", "\u200d", "\u2060", "\ufeff", "\u200b \ufeff"};
  for (const char* ws : whiteSpace) {
    SCOPED_TRACE(::testing::PrintToString(std::string(ws)));
    EXPECT_EQ(validateMembers(std::vector<Member>{{ws, "名"}}).error(),
              std::string(kMember) + "名");
  }
  // Neither: U+180E (no longer white space), U+200E (a direction mark), U+200B beside
  // a letter; a bad byte; NUL.
  const std::string notWhiteSpace[] = {"\u180e", "\u200e", "\u200ba", "\xff", std::string("\0", 1)};
  for (const std::string& text : notWhiteSpace) {
    SCOPED_TRACE(::testing::PrintToString(text));
    EXPECT_TRUE(validateMembers(std::vector<Member>{{text, "名"}}).ok());
  }
  EXPECT_FALSE(validateMembers(std::vector<Member>{{std::string(), "名"}}).ok());
}

}  // namespace
}  // namespace quilvane
