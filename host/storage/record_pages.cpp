// The record view's reads. Each goes through the class's awards by instant
// (record_awards_by_class) and each award's items by place
// (record_items_by_award), so a page reads its own rows and the days of a
// period read that period, however long the record has grown.
#include "record_pages.h"

#include <algorithm>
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

}  // namespace quilvane
