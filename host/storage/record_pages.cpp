// The record view's reads. Each goes through the class's awards by instant
// (record_awards_by_class) and each award's items by place
// (record_items_by_award), so a page reads its own rows and the days of a
// period read that period, however long the record has grown.
#include "record_pages.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "store_connection.h"

namespace quilvane {
namespace {

// Columns 0 to 9 as readRecordRow takes them; then the row's place in the order.
// The cursor's test is written as a bound on the instant plus the tie-break, so
// that the index range still starts at the cursor.
constexpr const char* kSelectPage =
    "SELECT i.id, a.time, a.class_id, a.class_name, m.member_id, m.member_name, i.amount, a.kind,"
    " coalesce(i.reason, a.reason), i.revokes, a.at_ms, a.seq, i.pos FROM record_awards a"
    " JOIN record_items i ON i.award = a.seq LEFT JOIN record_members m ON m.who = i.who"
    " WHERE a.class_id = ?1 AND a.at_ms >= ?2 AND a.at_ms < ?3 AND a.at_ms <= ?4"
    " AND (a.at_ms < ?4 OR a.seq < ?5 OR (a.seq = ?5 AND i.pos < ?6))"
    " AND (?7 IS NULL OR m.member_id = ?7)"
    " ORDER BY a.at_ms DESC, a.seq DESC, i.pos DESC LIMIT ?8";

constexpr const char* kSelectDays =
    "SELECT substr(a.time, 1, 10) AS day, sum(i.amount), count(*) FROM record_awards a"
    " JOIN record_items i ON i.award = a.seq"
    " WHERE a.class_id = ?1 AND a.at_ms >= ?2 AND a.at_ms < ?3 AND a.kind <> 'pick'"
    " AND typeof(i.amount) = 'integer' GROUP BY day ORDER BY day";

// The totals in three reads, by member number (a member's id and one of its
// names), none of them over the whole record: the sums kept as the items
// were written (record_totals), less what was written at or after the cut;
// and the periods' sums over the rows since the earliest period's start.
constexpr const char* kSelectKeptTotals =
    "SELECT who, net, entries, newest FROM record_totals WHERE class_id = ?1";
constexpr const char* kSelectAfterCut =
    "SELECT i.who, sum(iif(typeof(i.amount) = 'integer', i.amount, 0)), count(*) FROM record_awards"
    " a JOIN record_items i ON i.award = a.seq WHERE a.class_id = ?1 AND a.at_ms >= ?2"
    " GROUP BY i.who";
constexpr const char* kSelectPeriodTotals =
    "SELECT i.who, sum(iif(a.at_ms >= ?2, i.amount, 0)), sum(iif(a.at_ms >= ?3, i.amount, 0)),"
    " sum(iif(a.at_ms >= ?4, i.amount, 0)), sum(a.kind = 'pick' AND a.at_ms >= ?2), count(*)"
    " FROM record_awards a JOIN record_items i ON i.award = a.seq"
    " WHERE a.class_id = ?1 AND a.at_ms >= min(?2, ?3, ?4) AND a.at_ms < ?5"
    " AND typeof(i.amount) = 'integer' GROUP BY i.who";
constexpr const char* kSelectMemberNumber =
    "SELECT member_id, member_name FROM record_members WHERE who = ?";

}  // namespace

Result<RecordPage> loadRecordPage(BoardStore& store, const RecordPageQuery& query) {
  const RecordCursor start = query.before.value_or(RecordCursor{
      std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
      std::numeric_limits<std::int64_t>::max()});
  const std::int64_t limit = std::clamp<std::int64_t>(query.limit, 1, kMaxRecordPage);
  RecordPage page;
  std::int64_t rows = 0;
  std::lock_guard guard(store.lock);
  Statement select = Statement::kept(store, kSelectPage);
  if (!select.prepared() || !select.bind(1, query.classId) || !select.bind(2, query.fromMs) ||
      !select.bind(3, query.toMs) || !select.bind(4, start.atMs) || !select.bind(5, start.seq) ||
      !select.bind(6, start.pos) ||
      !(query.memberId ? select.bind(7, *query.memberId) : select.bindNull(7)) ||
      !select.bind(8, limit))
    return databaseError(store.db);
  for (;;) {
    switch (select.step()) {
      case Statement::Step::Error: return databaseError(store.db);
      case Statement::Step::Done: return page;
      case Statement::Step::Row: break;
    }
    ++rows;
    if (std::optional<RecordEntry> entry = readRecordRow(select)) {
      page.entries.push_back(std::move(*entry));
    } else {
      ++page.skipped;
    }
    if (rows == limit)
      page.next = RecordCursor{select.integer(10), select.integer(11), select.integer(12)};
  }
}

Result<std::vector<DayTotal>> loadRecordDays(BoardStore& store, const std::string& classId,
                                             std::int64_t fromMs, std::int64_t toMs) {
  std::vector<DayTotal> days;
  std::lock_guard guard(store.lock);
  Statement select(store.db, kSelectDays);
  if (!select.prepared() || !select.bind(1, classId) || !select.bind(2, fromMs) ||
      !select.bind(3, toMs))
    return databaseError(store.db);
  for (;;) {
    switch (select.step()) {
      case Statement::Step::Error: return databaseError(store.db);
      case Statement::Step::Done: return days;
      case Statement::Step::Row:
        days.push_back({std::string(select.text(0)), select.integer(1), select.integer(2)});
        break;
    }
  }
}

Result<RecordTotals> loadRecordTotals(BoardStore& store, const RecordTotalsQuery& query) {
  struct Sums {
    std::int64_t newest = 0;  // the newest award of this member number
    std::int64_t rows = 0;    // its rows before the cut: a number without any is not listed
    MemberTotal total;
  };
  std::map<std::int64_t, Sums> byNumber;
  RecordTotals totals;
  std::lock_guard guard(store.lock);
  totals.setAside = store.recordSetAside.entries;
  const auto each = [&](Statement& select, auto&& row) -> Status {
    for (;;) {
      switch (select.step()) {
        case Statement::Step::Error: return databaseError(store.db);
        case Statement::Step::Done: return success();
        case Statement::Step::Row: row(select); break;
      }
    }
  };
  Statement kept(store.db, kSelectKeptTotals);
  if (!kept.prepared() || !kept.bind(1, query.classId)) return databaseError(store.db);
  if (Status read = each(kept,
                         [&](Statement& row) {
                           Sums& sums = byNumber[row.integer(0)];
                           sums.total.all = row.integer(1);
                           sums.rows = row.integer(2);
                           sums.newest = row.integer(3);
                         });
      !read)
    return fail(read.error());
  if (query.toMs != std::numeric_limits<std::int64_t>::max()) {
    Statement after(store.db, kSelectAfterCut);
    if (!after.prepared() || !after.bind(1, query.classId) || !after.bind(2, query.toMs))
      return databaseError(store.db);
    // Rows at or after the cut are the caller's to add (the page's own run).
    if (Status read = each(after,
                           [&](Statement& row) {
                             Sums& sums = byNumber[row.integer(0)];
                             sums.total.all -= row.integer(1);
                             sums.rows -= row.integer(2);
                           });
        !read)
      return fail(read.error());
  }
  Statement periods(store.db, kSelectPeriodTotals);
  if (!periods.prepared() || !periods.bind(1, query.classId) || !periods.bind(2, query.todayMs) ||
      !periods.bind(3, query.weekMs) || !periods.bind(4, query.monthMs) ||
      !periods.bind(5, query.toMs))
    return databaseError(store.db);
  if (Status read = each(periods,
                         [&](Statement& row) {
                           Sums& sums = byNumber[row.integer(0)];
                           sums.total.today = row.integer(1);
                           sums.total.week = row.integer(2);
                           sums.total.month = row.integer(3);
                           totals.picksToday += row.integer(4);
                         });
      !read)
    return fail(read.error());
  // A member under several names is one row, under the name of its newest award.
  std::map<std::string, Sums> byMember;
  Statement member(store.db, kSelectMemberNumber);
  if (!member.prepared()) return databaseError(store.db);
  for (auto& [who, sums] : byNumber) {
    if (sums.rows <= 0) continue;
    member.reset();
    if (!member.bind(1, who)) return databaseError(store.db);
    switch (member.step()) {
      case Statement::Step::Error: return databaseError(store.db);
      case Statement::Step::Done: continue;  // its number is gone: no member to list
      case Statement::Step::Row: break;
    }
    sums.total.memberId = std::string(member.text(0));
    sums.total.memberName = std::string(member.text(1));
    auto [at, made] = byMember.try_emplace(sums.total.memberId, sums);
    if (made) continue;
    Sums& kept = at->second;
    if (sums.newest > kept.newest) {
      kept.newest = sums.newest;
      kept.total.memberName = sums.total.memberName;
    }
    kept.total.today += sums.total.today;
    kept.total.week += sums.total.week;
    kept.total.month += sums.total.month;
    kept.total.all += sums.total.all;
  }
  for (auto& [id, sums] : byMember) totals.members.push_back(std::move(sums.total));
  return totals;
}

}  // namespace quilvane
