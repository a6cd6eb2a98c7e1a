#pragma once
// The SQLite roster store: one table, one row (id 1, revision, payload).
// One connection for the whole run; every call takes the store's lock, so
// the bound methods may call it from several threads at once.
#include <cstdint>
#include <memory>
#include <string>

#include "result.h"
#include "roster.h"

namespace quilvane {

// The board's one SQLite database: the roster, the class record, the
// preferences and the picker's rounds, behind one connection.
class BoardStore;

struct BoardStoreDeleter {
  void operator()(BoardStore* store) const;  // closes the connection
};
using BoardStorePtr = std::unique_ptr<BoardStore, BoardStoreDeleter>;

// Backslashes in the path become slashes; the file is created when missing.
Result<BoardStorePtr> openStore(std::string path);

// Revision and document as stored (not validated); "null" gives no document.
Result<Snapshot> loadSnapshot(BoardStore& store);

// Validates, then stores only if the stored revision equals `expectedRevision`.
// Returns expectedRevision + 1, or the validation / conflict / database error.
// The same as saveAward (record_store.h) with no entries.
Result<std::int64_t> saveSnapshot(BoardStore& store, const RosterState& state,
                                  std::int64_t expectedRevision);

inline constexpr const char* kConflictMessage =
    "数据库已在其他窗口修改，请先导出当前备份，再重启应用";

}  // namespace quilvane
