#pragma once
// The groups and the absences, in the roster store's file and over its one
// connection, written only together with a roster write (saveBoard):
//
//   class_groups   id TEXT PRIMARY KEY, class_id, pos (place in the book),
//                  name, color
//   group_members  member_id TEXT PRIMARY KEY (so a member is in one group at
//                  most), group_id; a group's members are read in no set
//                  order (the page lists them in class order)
// All three WITHOUT ROWID: a book's write touches only the tables' own pages.
//   absences       day ("YYYY-MM-DD"), member_id; PRIMARY KEY (day, member_id)
//
// openStore creates the tables when missing, so an older file gains them with
// its roster and record untouched; a table not as the store makes it (its
// columns changed by hand) is renamed "<table>_damaged_<n>" and made anew.
#include <cstdint>
#include <string_view>
#include <vector>

#include "groups.h"
#include "record.h"
#include "result.h"
#include "roster.h"
#include "roster_store.h"

namespace quilvane {

// saveAward (record_store.h) with the book: roster, entries and groups in one
// transaction, or nothing. The book replaces every stored group and member's
// place, and the absences of its own day (other days stay). The book is
// checked against this document first (validateGroupBook's messages).
Result<std::int64_t> saveBoard(BoardStore& store, const RosterState& state,
                               std::int64_t expectedRevision,
                               const std::vector<RecordEntry>& entries, const GroupBook& book);

// The stored groups in their order and the absences of `day`. A row that does
// not read as the store writes it, a group past its class's limit or with a
// name its class already has, a member's place in a group that is not there:
// each is left out and counted in `skipped`, never failing the call.
// kAbsentDayInvalid + day for a day that is not "YYYY-MM-DD".
Result<GroupList> loadGroups(BoardStore& store, std::string_view day);

}  // namespace quilvane
