#include "picker_store.h"

#include <mutex>

#include "picker_round.h"
#include "store_connection.h"
#include "text_rules.h"

namespace quilvane {
namespace {

constexpr const char* kSetUp =
    "CREATE TABLE IF NOT EXISTS picker_rounds ( class_id TEXT PRIMARY KEY, round TEXT NOT NULL );";
constexpr const char* kSelect = "SELECT round FROM picker_rounds WHERE class_id = ?";
constexpr const char* kUpsert =
    "INSERT INTO picker_rounds (class_id, round) VALUES (?, ?)"
    " ON CONFLICT (class_id) DO UPDATE SET round = excluded.round";

}  // namespace

Status setUpPickerRounds(sqlite3* db) {
  if (sqlite3_exec(db, kSetUp, nullptr, nullptr, nullptr) != SQLITE_OK) return databaseError(db);
  return success();
}

Result<std::optional<std::string>> loadPickerRound(BoardStore& store, std::string_view classId) {
  std::string stored;
  {
    std::lock_guard guard(store.lock);
    Statement select(store.db, kSelect);
    if (!select.prepared() || !select.bind(1, classId)) return databaseError(store.db);
    switch (select.step()) {
      case Statement::Step::Error: return databaseError(store.db);
      case Statement::Step::Done: return std::optional<std::string>();
      case Statement::Step::Row: break;
    }
    stored = select.text(0);
  }
  auto round = normalizePickerRound(stored);
  if (!round) return std::optional<std::string>();
  return std::optional<std::string>(std::move(round).value());
}

Status savePickerRound(BoardStore& store, std::string_view classId, std::string_view roundJson) {
  if (isBlankText(classId)) return fail(kClassIdInvalid);
  auto round = normalizePickerRound(roundJson);
  if (!round) return fail(round.error());

  std::lock_guard guard(store.lock);
  Statement upsert(store.db, kUpsert);
  if (!upsert.prepared()) return databaseError(store.db);
  if (!upsert.bind(1, classId) || !upsert.bind(2, std::string_view(round.value())))
    return databaseError(store.db);
  if (upsert.step() != Statement::Step::Done) return databaseError(store.db);
  return success();
}

}  // namespace quilvane
