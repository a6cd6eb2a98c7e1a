#pragma once
// Shared by the storage tests and the benchmark: sample documents, temporary
// folders and a direct look at the roster row, past the store.
#include <sqlite3.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "../portable_mkdtemp.h"
#include "roster.h"

namespace quilvane::testing {

// A page-form document: no top-level list, `classes` classes of `members` members.
inline RosterState sampleRoster(int classes, int members, std::int64_t scoreBase = 0) {
  RosterState state;
  state.classes.emplace();
  for (int c = 0; c < classes; ++c) {
    ClassRoster roster{"class-" + std::to_string(c), "三年级" + std::to_string(c + 1) + "班",
                       std::vector<Member>{}};
    for (int m = 0; m < members; ++m)
      roster.members->push_back(
          {"9b2c4f1e-5d0a-4c57-8e1f-" + std::to_string(100000000000 + std::int64_t{c} * 10000 + m),
           "学生" + std::to_string(m + 1), scoreBase + m % 40, m % 8 == 0});
    state.classes->push_back(std::move(roster));
  }
  state.activeClassId = "class-0";
  state.mode = "farm";
  return state;
}

// A fresh folder under the system's temporary directory, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quilvane-storage-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A second, independent connection to the database file, as another program
// would hold it.
class RawDatabase {
 public:
  explicit RawDatabase(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
  }
  ~RawDatabase() { sqlite3_close_v2(db_); }
  RawDatabase(const RawDatabase&) = delete;
  RawDatabase& operator=(const RawDatabase&) = delete;

  // The error text of the statement, or "" when it succeeded.
  std::string exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return "";
    std::string text = message ? message : "error";
    sqlite3_free(message);
    return text;
  }

  struct Row {
    std::int64_t id, revision;
    std::string payload;
    bool operator==(const Row&) const = default;
  };
  // Every row of the table, in id order.
  std::vector<Row> rows() {
    std::vector<Row> result;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT id, revision, payload FROM roster ORDER BY id", -1, &stmt,
                           nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    while (sqlite3_step(stmt) == SQLITE_ROW)
      result.push_back({sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1),
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2))});
    sqlite3_finalize(stmt);
    return result;
  }

  // How many rows `table` holds, or -1 when it cannot be read.
  std::int64_t count(const std::string& table) {
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "SELECT count(*) FROM \"" + table + "\"";
    std::int64_t rows = -1;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      rows = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return rows;
  }

  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace quilvane::testing
