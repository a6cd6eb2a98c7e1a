// The record's pure parts: entry times, entry checks, the JSON of entries and
// the summary's periods in a fixed time zone.
#include "record_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "../time_zone.h"
#include "case_text.h"
#include "record_support.h"
#include "record_time.h"
#include "record_validation.h"
#include "record_workbook.h"

namespace quilvane {
namespace {

using testing::awardEntry;
using testing::caseText;

TEST(EntryTime, ReadsTheInstantTheLocalTimeAndOffsetName) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> utcMs;
  };
  // 2026-12-21T06:05:00Z is 1797833100 seconds after 1970.
  const Case cases[] = {
      {"2026-12-21T14:05:00+08:00", 1797833100000},
      {"2026-12-21T06:05:00Z", 1797833100000},
      {"2026-12-21T06:05Z", 1797833100000},
      {"2026-12-21T01:35:00-04:30", 1797833100000},
      {"2026-12-21T14:05:00.5+08:00", 1797833100500},
      {"2026-12-21T14:05:00.123456+08:00", 1797833100123},
      {"2024-02-29T00:00:00+00:00", 1709164800000},  // a leap day
      {"1970-01-01T00:00:00+14:00", -14 * 3600000},
      {"2026-12-21T14:05:00", std::nullopt},  // no offset: not an instant
      {"2026-12-21 14:05:00+08:00", std::nullopt},
      {"2025-02-29T00:00:00Z", std::nullopt},  // no such day
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-12-21T24:00:00Z", std::nullopt},
      {"2026-12-21T14:60:00Z", std::nullopt},
      {"2026-12-21T14:05:60Z", std::nullopt},
      {"2026-12-21T14:05:00+15:00", std::nullopt},
      {"2026-12-21T14:05:00+08:60", std::nullopt},
      {"2026-12-21T14:05:00+0800", std::nullopt},
      {"2026-12-21T14:05:00.Z", std::nullopt},
      {"2026-12-21T14:05:00Z ", std::nullopt},
      {"+2026-12-21T14:05:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseEntryTime(c.text), c.utcMs);
  }
  EXPECT_EQ(wallClockText("2026-12-21T14:05:59+08:00"), "2026-12-21 14:05");
}

struct EntryCase {
  std::string description;
  RecordEntry entry;
  std::string message;  // "" when the entry passes
};

// A failing case names itself and the entry it checked, not the struct's bytes.
void PrintTo(const EntryCase& c, std::ostream* out) {
  const RecordEntry& e = c.entry;
  *out << c.description << ": {id " << caseText(e.id) << ", time " << caseText(e.time) << ", class "
       << caseText(e.className) << ", member " << caseText(e.memberName) << ", kind "
       << caseText(e.kind) << ", amount " << e.amount << ", reason " << caseText(e.reason)
       << ", revokes " << (e.revokes ? caseText(*e.revokes) : "none") << "} expecting "
       << caseText(c.message);
}

RecordEntry changed(const std::function<void(RecordEntry&)>& change) {
  RecordEntry entry = awardEntry("e1", "m1", 3);
  change(entry);
  return entry;
}

class EntryValidation : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryValidation, GivesTheMessageOfTheFirstFault) {
  const Status valid = validateEntry(GetParam().entry);
  EXPECT_EQ(valid.error(), GetParam().message);
}

const std::string kHundred = [] {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "字";
  return text;
}();

INSTANTIATE_TEST_SUITE_P(
    Record, EntryValidation,
    ::testing::ValuesIn(std::vector<EntryCase>{
        {"award_passes", awardEntry("e1", "m1", 3), ""},
        {"award_of_zero_passes", changed([](auto& e) { e.amount = 0; }), ""},
        {"largest_award_passes", changed([](auto& e) { e.amount = 9007199254740991; }), ""},
        {"undo_passes", changed([](auto& e) {
           e.kind = "undo";
           e.amount = -3;
         }),
         ""},
        {"revoke_passes", changed([](auto& e) {
           e.kind = "revoke";
           e.amount = -3;
           e.revokes = "e0";
         }),
         ""},
        {"pick_passes", changed([](auto& e) {
           e.kind = "pick";
           e.amount = 0;
         }),
         ""},
        {"hundred_character_reason_and_names_pass",
         changed([](auto& e) { e.reason = e.memberName = e.className = kHundred; }), ""},
        {"blank_id", changed([](auto& e) { e.id = " \u3000"; }), "课堂记录条目编号无效： \u3000"},
        {"time_without_offset", changed([](auto& e) { e.time = "2026-12-21T14:05:00"; }),
         "课堂记录条目时间无效：2026-12-21T14:05:00"},
        {"blank_class_name", changed([](auto& e) { e.className = ""; }),
         "课堂记录条目的班级无效："},
        {"blank_class_id", changed([](auto& e) { e.classId = "\t"; }),
         "课堂记录条目的班级无效：三年级1班"},
        {"member_name_too_long", changed([](auto& e) { e.memberName = kHundred + "x"; }),
         "课堂记录条目的成员无效：" + kHundred + "x"},
        {"blank_member_id", changed([](auto& e) { e.memberId = ""; }),
         "课堂记录条目的成员无效：学生1"},
        {"unknown_kind", changed([](auto& e) { e.kind = "Award"; }), "课堂记录条目类型无效：Award"},
        {"negative_award", changed([](auto& e) { e.amount = -1; }), "课堂记录条目分值无效：-1"},
        {"award_beyond_the_page_numbers", changed([](auto& e) { e.amount = 9007199254740992; }),
         "课堂记录条目分值无效：9007199254740992"},
        // The undo of a revoke gives the points back.
        {"positive_undo_passes", changed([](auto& e) { e.kind = "undo"; }), ""},
        {"undo_beyond_the_page_numbers", changed([](auto& e) {
           e.kind = "undo";
           e.amount = -9007199254740992;
         }),
         "课堂记录条目分值无效：-9007199254740992"},
        {"pick_with_points", changed([](auto& e) { e.kind = "pick"; }), "课堂记录条目分值无效：3"},
        // A new term takes a score to 0: never a gain.
        {"reset_passes", changed([](auto& e) {
           e.kind = "reset";
           e.amount = -3;
         }),
         ""},
        {"reset_that_gives", changed([](auto& e) { e.kind = "reset"; }), "课堂记录条目分值无效：3"},
        {"reason_too_long", changed([](auto& e) { e.reason = kHundred + "。"; }),
         "原因不能超过 100 个字"},
        {"revoke_without_target", changed([](auto& e) {
           e.kind = "revoke";
           e.amount = -3;
         }),
         "课堂记录条目的撤回对象无效：e1"},
        {"revoke_of_a_blank_id", changed([](auto& e) {
           e.kind = "revoke";
           e.amount = -3;
           e.revokes = " ";
         }),
         "课堂记录条目的撤回对象无效：e1"},
        {"award_naming_a_target", changed([](auto& e) { e.revokes = "e0"; }),
         "课堂记录条目的撤回对象无效：e1"},
    }),
    [](const auto& info) { return info.param.description; });

TEST(EntryValidation, OneIdTwiceInAnAwardIsRefused) {
  EXPECT_TRUE(validateEntries({awardEntry("a", "m1", 1), awardEntry("b", "m2", 1)}).ok());
  EXPECT_EQ(validateEntries({awardEntry("a", "m1", 1), awardEntry("a", "m2", 1)}).error(),
            "课堂记录条目编号重复：a");
}

TEST(EntryCodec, ReadsThePagesEntriesAndRefusesOtherShapes) {
  const auto decoded = decodeEntries(
      R"([{"id":"e1","time":"2026-12-21T14:05:00+08:00","classId":"c1","className":"一班","memberId":"m1",)"
      R"("memberName":"李雷","amount":-2,"kind":"revoke","reason":"迟到","revokes":"e0","extra":[1]},)"
      R"({"id":"e2","time":"t","classId":"c","className":"n","memberId":"m","memberName":"n","amount":0,)"
      R"("kind":"pick","revokes":null}])");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  ASSERT_EQ(decoded.value().size(), 2u);
  EXPECT_EQ(decoded.value()[0], (RecordEntry{"e1", "2026-12-21T14:05:00+08:00", "c1", "一班", "m1",
                                             "李雷", -2, "revoke", "迟到", "e0"}));
  EXPECT_EQ(decoded.value()[1].reason, "");
  EXPECT_FALSE(decoded.value()[1].revokes.has_value());

  const char* refused[] = {
      "{}",
      "[1]",
      "null",
      "[{",
      "[{\"id\":\"e\"}]",  // keys missing
      R"([{"id":"e","time":"t","classId":"c","className":"n","memberId":"m","memberName":"n","amount":1.5,"kind":"award"}])",
      R"([{"id":"e","time":"t","classId":"c","className":"n","memberId":"m","memberName":"n","amount":"1","kind":"award"}])",
      R"([{"id":7,"time":"t","classId":"c","className":"n","memberId":"m","memberName":"n","amount":1,"kind":"award"}])",
      R"([{"id":"e","time":"t","classId":"c","className":"n","memberId":"m","memberName":"n","amount":1,"kind":"award","reason":1}])",
      R"([{"id":"e","time":"t","classId":"c","className":"n","memberId":"m","memberName":"n","amount":18446744073709551615,"kind":"award"}])",
  };
  for (const char* json : refused) {
    SCOPED_TRACE(json);
    EXPECT_EQ(decodeEntries(json).error(), "课堂记录格式无效");
  }
}

TEST(EntryCodec, ListIsWrittenInTheRecordsKeyOrderAndReadsBack) {
  RecordEntry revoke = awardEntry("e2", "m1", -3);
  revoke.kind = "revoke";
  revoke.revokes = "e1";
  revoke.reason = "<误点>";
  const RecordList list{{awardEntry("e1", "m1", 3), revoke}, 2};
  const std::string json = encodeRecordList(list);
  EXPECT_EQ(
      json.rfind(
          R"({"entries":[{"id":"e1","time":"2026-12-21T14:05:00+08:00","classId":"class-0","className":"三年级1班",)"
          R"("memberId":"m1","memberName":"学生1","amount":3,"kind":"award","reason":""},)",
          0),
      0u)
      << json;
  EXPECT_NE(json.find(R"("reason":"<误点>","revokes":"e1"}],"skipped":2})"), std::string::npos)
      << json;
  const std::string entries = json.substr(json.find('['), json.rfind(']') - json.find('[') + 1);
  EXPECT_EQ(decodeEntries(entries).value(), list.entries);
}

TEST(EntryCodec, NameCutInTheMiddleOfAnEmojiReadsAsReplacementCharacter) {
  // JSON.stringify writes a lone surrogate as an escape; the roster reads it the same way.
  const auto decoded = decodeEntries(
      R"([{"id":"e","time":"t","classId":"c","className":"n","memberId":"m","memberName":"李\ud83d","amount":1,"kind":"award"}])");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value()[0].memberName, "李\uFFFD");
}

TEST(PreferenceValue, AnyJsonUpToOneMegabyteIsKeptCompactInItsOwnOrder) {
  EXPECT_EQ(normalisePreferenceValue(R"( {"z": [1, 2], "a": "理由"} )").value(),
            R"({"z":[1,2],"a":"理由"})");
  EXPECT_EQ(normalisePreferenceValue("null").value(), "null");
  EXPECT_EQ(normalisePreferenceValue("{").error(), "设置内容不是有效的 JSON");
  const std::string big = "\"" + std::string(kMaxPreferenceBytes - 2, 'x') + "\"";
  EXPECT_TRUE(normalisePreferenceValue(big).ok());
  EXPECT_EQ(normalisePreferenceValue(big + " ").error(), "设置内容过大（最多 1 MB）");
}

TEST(RecordSummary, WeekStartsOnMondayAndMonthOnTheFirstInTheHostsZone) {
  testing::InTimeZone shanghai(testing::kShanghai);
  // Now: Monday 2026-12-21 09:00 in Shanghai.
  const std::int64_t now = *parseEntryTime("2026-12-21T09:00:00+08:00");
  const SummaryPeriods periods = summaryPeriods(now);
  EXPECT_EQ(periods.dayStart, *parseEntryTime("2026-12-21T00:00:00+08:00"));
  EXPECT_EQ(periods.dayEnd, *parseEntryTime("2026-12-22T00:00:00+08:00"));
  EXPECT_EQ(periods.weekStart, *parseEntryTime("2026-12-21T00:00:00+08:00"));
  EXPECT_EQ(periods.weekEnd, *parseEntryTime("2026-12-28T00:00:00+08:00"));
  EXPECT_EQ(periods.monthStart, *parseEntryTime("2026-12-01T00:00:00+08:00"));
  EXPECT_EQ(periods.monthEnd, *parseEntryTime("2027-01-01T00:00:00+08:00"));

  struct Case {
    const char* time;
    std::int64_t amount;
    const char* kind;
  };
  // Sunday 23:59 local is last week; the same instant written in UTC counts the same.
  const Case cases[] = {
      {"2026-12-20T23:59:00+08:00", 1, "award"},     // Sunday: month only
      {"2026-12-20T16:00:00Z", 10, "award"},         // Monday 00:00 local: today and the week
      {"2026-12-21T08:59:00+08:00", -4, "undo"},     // today
      {"2026-12-21T08:59:00+08:00", 0, "pick"},      // adds nothing
      {"2026-11-30T23:59:00+08:00", 100, "award"},   // last month: all only
      {"2026-12-23T10:00:00+08:00", 1000, "award"},  // later this week (a clock set back)
  };
  std::vector<RecordEntry> entries;
  for (const Case& c : cases) {
    RecordEntry entry = awardEntry("e" + std::to_string(entries.size()), "m1", c.amount, c.time);
    entry.kind = c.kind;
    entries.push_back(entry);
  }
  entries.back().memberName = "新名字";
  const std::vector<MemberTotals> totals = summarise(entries, now);
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0], (MemberTotals{"m1", "新名字", 6, 1006, 1007, 1107}));

  // In UTC the same instants fall on other days: Monday 00:00 in Shanghai is Sunday there.
  testing::InTimeZone utc(testing::kUtc);
  EXPECT_EQ(summarise(entries, now)[0], (MemberTotals{"m1", "新名字", -4, 996, 1007, 1107}));
}

}  // namespace
}  // namespace quilvane
