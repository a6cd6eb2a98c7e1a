// The record read a page at a time: newest first, across awards and within
// them, by period and by member, with rows damaged by hand counted; and the
// net points per day.
#include "record_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <ostream>

#include "record_store.h"
#include "record_support.h"
#include "record_time.h"
#include "storage_support.h"
#include "store_fixture.h"

namespace quilvane {

// A failing case names the sums, not their bytes.
void PrintTo(const RecordTotals& totals, std::ostream* out) {
  for (const MemberTotal& m : totals.members)
    *out << "{" << m.memberId << " " << m.memberName << " " << m.today << " " << m.week << " "
         << m.month << " " << m.all << "} ";
  *out << "picks " << totals.picksToday << " set aside " << totals.setAside;
}

namespace {

using testing::awardEntry;
using testing::RawDatabase;
using testing::sampleRoster;

constexpr std::int64_t kEver = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

RecordPageQuery ask(std::string classId, std::optional<std::string> memberId = std::nullopt,
                    std::int64_t fromMs = kEver, std::int64_t toMs = kNever,
                    std::int64_t limit = 100) {
  return {std::move(classId), std::move(memberId), fromMs, toMs, std::nullopt, limit};
}

class RecordPagesTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (HasFatalFailure()) return;
    // Saved out of order of time; three awards, one to two members.
    std::int64_t revision = 0;
    for (const std::vector<RecordEntry>& award : std::vector<std::vector<RecordEntry>>{
             {awardEntry("b1", "m1", 2, "2026-12-21T09:00:00+08:00"),
              awardEntry("b2", "m2", 2, "2026-12-21T09:00:00+08:00")},
             {awardEntry("a", "m1", 1, "2026-12-20T23:30:00+08:00")},
             {awardEntry("c", "m2", 3, "2026-12-22T08:00:00+08:00")},
             {awardEntry("p", "m1", 0, "2026-12-22T08:05:00+08:00")},
             {awardEntry("x", "m1", 9, "2026-12-22T08:00:00+08:00", "class-1")},
         }) {
      std::vector<RecordEntry> entries = award;
      if (entries[0].id == "p") entries[0].kind = "pick";
      revision = saveAward(*store, sampleRoster(2, 2), revision, entries).value();
    }
  }
  static std::vector<std::string> ids(const RecordPage& page) {
    std::vector<std::string> out;
    for (const RecordEntry& entry : page.entries) out.push_back(entry.id);
    return out;
  }
  // Every page of the query, its ids one list per page.
  std::vector<std::vector<std::string>> pages(RecordPageQuery query) {
    std::vector<std::vector<std::string>> out;
    for (int guard = 0; guard < 20; ++guard) {
      Result<RecordPage> page = loadRecordPage(*store, query);
      EXPECT_TRUE(page.ok()) << page.error();
      if (!page.ok()) break;
      out.push_back(ids(page.value()));
      if (!page.value().next) break;
      query.before = page.value().next;
    }
    return out;
  }
};

TEST_F(RecordPagesTest, PagesGoNewestFirstByPeriodAndMember) {
  const auto at = [](const char* time) { return *parseEntryTime(time); };
  struct Case {
    const char* name;
    RecordPageQuery query;
    std::vector<std::vector<std::string>> pages;
  };
  const Case cases[] = {
      {"the class in one page", ask("class-0"), {{"p", "c", "b2", "b1", "a"}}},
      {"two at a time; an award may span two pages",
       ask("class-0", std::nullopt, kEver, kNever, 2),
       {{"p", "c"}, {"b2", "b1"}, {"a"}}},
      {"one member", ask("class-0", "m1"), {{"p", "b1", "a"}}},
      {"one member, one at a time",
       ask("class-0", "m1", kEver, kNever, 1),
       {{"p"}, {"b1"}, {"a"}, {}}},
      {"one day",
       ask("class-0", std::nullopt, at("2026-12-21T00:00:00+08:00"),
           at("2026-12-22T00:00:00+08:00")),
       {{"b2", "b1"}}},
      {"another class", ask("class-1"), {{"x"}}},
      {"no such class", ask("class-9"), {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pages(c.query), c.pages);
  }
  // The entries are those the whole record gives, in reverse.
  Result<RecordPage> page = loadRecordPage(*store, ask("class-0"));
  std::vector<RecordEntry> all = loadRecord(*store, "class-0").value().entries;
  std::reverse(all.begin(), all.end());
  EXPECT_EQ(page.value().entries, all);
}

TEST_F(RecordPagesTest, RowsThatDoNotDecodeAreCountedInTheirPage) {
  ASSERT_EQ(RawDatabase(path).exec("UPDATE record_items SET amount = 'two' WHERE id = 'c'"), "");
  Result<RecordPage> page = loadRecordPage(*store, ask("class-0", std::nullopt, kEver, kNever, 3));
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(ids(page.value()), (std::vector<std::string>{"p", "b2"}));
  EXPECT_EQ(page.value().skipped, 1);
  EXPECT_TRUE(page.value().next);
}

TEST_F(RecordPagesTest, DaysSumTheNetPointsOfEachWallClockDate) {
  const auto at = [](const char* time) { return *parseEntryTime(time); };
  Result<std::vector<DayTotal>> days =
      loadRecordDays(*store, "class-0", at("2026-12-01T00:00:00Z"), at("2027-01-01T00:00:00Z"));
  ASSERT_TRUE(days.ok()) << days.error();
  EXPECT_EQ(days.value(), (std::vector<DayTotal>{
                              {"2026-12-20", 1, 1}, {"2026-12-21", 4, 2}, {"2026-12-22", 3, 1}}));
  EXPECT_EQ(loadRecordDays(*store, "class-0", at("2026-12-22T00:00:00+08:00"),
                           at("2026-12-23T00:00:00+08:00"))
                .value(),
            (std::vector<DayTotal>{{"2026-12-22", 3, 1}}));
}

// Each member's sums, before the cut and since each period's start, merged
// over the member's names under its newest; the whole record's sums kept as
// the entries are written, made again from the record where they are missing.
TEST_F(RecordPagesTest, TotalsSumEachMemberByPeriodBeforeTheCut) {
  const auto at = [](const char* time) { return *parseEntryTime(time); };
  RecordEntry renamed = awardEntry("d", "m1", 4, "2026-12-22T09:00:00+08:00");
  renamed.memberName = "新名字";
  ASSERT_TRUE(saveAward(*store, sampleRoster(2, 2), 5, {renamed}).ok());
  const std::int64_t today = at("2026-12-22T00:00:00+08:00");
  const RecordTotalsQuery whole{"class-0", today, at("2026-12-21T00:00:00+08:00"),
                                at("2026-12-01T00:00:00+08:00")};
  RecordTotalsQuery cut = whole;
  cut.toMs = at("2026-12-22T08:30:00+08:00");
  const RecordTotals wholeTotals{{{"m1", "新名字", 4, 6, 7, 7}, {"m2", "学生1", 3, 5, 5, 5}}, 1, 0};
  struct Case {
    const char* name;
    std::function<void()> before;  // done to the store first, or nullptr
    RecordTotalsQuery query;
    RecordTotals totals;
  };
  const Case cases[] = {
      {"the whole record", nullptr, whole, wholeTotals},
      {"before the cut: the later award and its new name are not counted",
       nullptr,
       cut,
       {{{"m1", "学生1", 0, 2, 3, 3}, {"m2", "学生1", 3, 5, 5, 5}}, 1, 0}},
      {"another class",
       nullptr,
       {"class-1", today, today, today},
       {{{"m1", "学生1", 9, 9, 9, 9}}, 0, 0}},
      {"an entry sent again is passed over, and not counted again",
       [&] { ASSERT_TRUE(saveAward(*store, sampleRoster(2, 2), 6, {renamed}).ok()); }, whole,
       wholeTotals},
      {"sums that are gone are made again from the record at the next open",
       [&] {
         store.reset();
         ASSERT_EQ(RawDatabase(path).exec("DROP TABLE record_totals"), "");
         store = openStore(path).value();
       },
       whole, wholeTotals},
      {"and so are sums not as the store keeps them",
       [&] {
         store.reset();
         ASSERT_EQ(RawDatabase(path).exec("ALTER TABLE record_totals RENAME COLUMN net TO points"),
                   "");
         store = openStore(path).value();
       },
       whole, wholeTotals},
      {"a member number that is gone lists none",
       [&] {
         ASSERT_EQ(
             RawDatabase(path).exec("DELETE FROM record_members WHERE member_name = '新名字'"), "");
       },
       whole,
       {{{"m1", "学生1", 0, 2, 3, 3}, {"m2", "学生1", 3, 5, 5, 5}}, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before();
    ASSERT_TRUE(store);
    Result<RecordTotals> totals = loadRecordTotals(*store, c.query);
    ASSERT_TRUE(totals.ok()) << totals.error();
    EXPECT_EQ(totals.value(), c.totals);
  }
}

// A record set aside as damaged takes its sums with it: the new record's
// first award is all there is (its member numbers start again from 1).
TEST_F(RecordPagesTest, TotalsStartAgainWithARecordSetAside) {
  store.reset();
  ASSERT_EQ(RawDatabase(path).exec("ALTER TABLE record_items RENAME COLUMN amount TO points"), "");
  store = openStore(path).value();
  ASSERT_GT(recordSetAside(*store).entries, 0);
  ASSERT_TRUE(saveAward(*store, sampleRoster(2, 2), 5, {awardEntry("n", "m1", 1)}).ok());
  Result<RecordTotals> totals = loadRecordTotals(*store, {"class-0", 0, 0, 0});
  ASSERT_TRUE(totals.ok()) << totals.error();
  EXPECT_EQ(totals.value(), (RecordTotals{{{"m1", "学生1", 1, 1, 1, 1}}, 0, 6}));
}

}  // namespace
}  // namespace quilvane
