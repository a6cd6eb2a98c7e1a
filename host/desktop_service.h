#pragma once
// The Desktop service: the one object whose methods the page may call, bound
// as "main.Desktop." + method. It keeps nothing between calls; every call
// reads the store anew.
#include <string>
#include <vector>

#include "roster_store.h"
#include "shell.h"
#include "unsaved_file.h"

namespace quilvane {

struct Desktop {
  BoardStore* db = nullptr;
  std::string directory;              // the program folder; save dialogs open there
  shell::Application* app = nullptr;  // set right after the application is created
  shell::Window* window = nullptr;    // set right after the window is created
  UnsavedFile* unsaved = nullptr;     // the recovery file in the data folder
};

// Load, Save, ExportBackup, ExportRanking, SetProjection under "main.Desktop.",
// and beside them the class record's methods. Every argument is JSON; a
// refused call rejects with the message shown here, character for character.
//
//   SaveAward(document, revision, entries) -> new revision (a number)
//     Save's document and revision, plus the entries of this award: an array
//     of {"id","time","classId","className","memberId","memberName","amount",
//     "kind","reason","revokes"?} (record.h, record_validation.h); ids are
//     best UUIDs of version 7 (time first, see record.h). The roster
//     and the entries are stored in one transaction behind Save's revision
//     check: both or neither. Save's messages (validation, the conflict
//     "数据库已在其他窗口修改，请先导出当前备份，再重启应用", the database's),
//     and for the entries, checked before anything is written:
//       "课堂记录格式无效"                not an array of objects with those keys
//                                         and types ("reason" may be absent,
//                                         "revokes" absent or null)
//       "课堂记录条目编号无效：" + id      blank id, or over 100 code points
//       "课堂记录条目编号重复：" + id      the same id twice in the call
//       "课堂记录条目编号已存在：" + id    the record holds another entry under
//                                         the id (one stored as it is, bar its
//                                         reason, is passed over: the page sends
//                                         entries again until it hears they were)
//       "课堂记录条目时间无效：" + time    not "YYYY-MM-DDTHH:MM[:SS[.fff]]" with
//                                         "Z" or "±HH:MM", or no such day
//       "课堂记录条目的班级无效：" + className   blank or over 100 code points
//       "课堂记录条目的成员无效：" + memberName  the same for the member
//       "课堂记录条目类型无效：" + kind    not award, undo, revoke, pick
//       "课堂记录条目分值无效：" + amount  beyond ±(2^53-1), or the wrong sign:
//                                         award >= 0, revoke <= 0, pick 0; an
//                                         undo either way (it takes back an
//                                         award or a revoke)
//       "原因不能超过 100 个字"           reason over 100 code points
//       "课堂记录条目的撤回对象无效：" + id  a revoke without a usable "revokes",
//                                         or "revokes" on another kind
//       "课堂记录条目的撤销对象无效：" + id  an undo whose amount is not the
//                                         opposite of what it takes back: its
//                                         member's newest change in the class
//                                         (picks aside), where the record holds
//                                         it as an award or a revoke
//     An empty entries array saves exactly like Save. Entries are not checked
//     against the document (a member's id or name need not be in it).
//   LoadRecord(classId) -> {"entries":[entry, ...],"skipped":n[,"setAside":n]}
//     The class's entries oldest first (by instant, then by order of saving),
//     with the keys in the order above ("revokes" only on revokes). Rows that
//     no longer read as valid entries are counted in "skipped", never fail
//     (an entry whose award row is gone has no class: every class counts it).
//     "setAside" only in a run whose start found a record table not as the
//     store makes it: how many entries were set aside with it (renamed
//     "<table>_damaged_<n>", nothing deleted) before the record was made anew.
//   LoadRecordPage(query) -> {"entries":[entry, ...],"next":cursor|null,"skipped":n}
//     One page of a class's record, newest first (instant, order of saving,
//     place in the award), reading only that page: query {"classId",
//     "memberId"?, "from"?, "to"?, "before"?, "limit"?} with "from"/"to" Unix
//     milliseconds ([from, to)), "before" the "next" of the page before (a
//     text), "limit" 1 to 1000 (default 100); optional keys may be null.
//     "next" is null once a page held fewer rows than the limit. Rows that do
//     not decode count in the page's "skipped". "课堂记录查询无效" for a query
//     of another shape.
//   LoadRecordDays(query) -> {"days":[{"day":"2026-12-21","net":n,"entries":n}]}
//     The class's net points per wall-clock date of its entries, oldest first,
//     for {"classId","from","to"} ([from, to), Unix milliseconds); picks and
//     days without a change are left out. "课堂记录查询无效" as above.
//   LoadRecordTotals(query) -> {"members":[{"memberId","memberName","today",
//       "week","month","all"}, ...],"picksToday":n[,"setAside":n]}
//     Each member's net points in the class before "to" (Unix milliseconds;
//     null or absent: no end): in the whole record (sums kept as entries are
//     written) and since "today", "week" and "month" (Unix milliseconds),
//     under the name of its newest entry, by member id; the picks since
//     "today"; "setAside" as in LoadRecord. Query {"classId","today","week",
//     "month","to"?}; "课堂记录查询无效" as above.
//   SetReason(entryIds, reason) -> {}
//     Sets the reason of those entries (an array of texts); unknown ids are
//     ignored. "课堂记录格式无效" when the ids are not an array of texts,
//     "原因不能超过 100 个字". The revision does not change.
//   LoadPreference(key) -> the value saved under key (any JSON), or null
//   SavePreference(key, value) -> {}
//     Keys match ^[a-z][a-z0-9.-]{0,63}$, else "设置名称无效：" + key; a value
//     over 1 MB gives "设置内容过大（最多 1 MB）". Values are kept as compact
//     JSON with their keys in the order given. The revision does not change.
//   ExportRecord(classId) -> the written path (text), like ExportRanking:
//     "" when the dialog gave no path, "cancelled by user" when the user
//     cancelled, "找不到所选班级" when the class is neither in the stored
//     roster nor in the record. The workbook has the sheets "记录" (时间 as
//     "2026-12-21 14:05" in the entry's own wall-clock time, 班级, 姓名, 变化
//     (number), 类型 (加分 / 撤销 / 撤回 / 点名), 原因; newest first) and "汇总"
//     (姓名 (newest), 今天, 本周 (from Monday), 本月, 全部; the host's time zone).
//
// And the random picker's rounds, one per class (picker_store.h):
//   LoadPickerRound(classId) -> {"picked":[id, ...],"remaining":[id, ...]}, or
//     null when the class has no round (or its row no longer reads as one)
//   SavePickerRound(classId, round) -> {}
//     The round as above; "点名轮次无效" unless both lists hold only non-blank,
//     distinct texts, at most 10 000 in all; "班级编号无效" for a blank class id.
//     The revision does not change.
//
// And what a closing window could not store (unsaved_file.h), kept beside the
// database and never in it:
//   KeepUnsaved(document, revision, entries, awards) -> {"file": path}
//     Writes the recovery file (replacing one there) with the document the
//     page wanted stored, the revision it last heard of, the entries no
//     stored write carried and how many awards they hold, and names it on
//     standard error. The document and entries decode as for SaveAward and
//     are not validated (the store may be what refused them); a failure is
//     the file system's text.
//   LoadUnsaved() -> {"unsaved": null}
//                  | {"unsaved": {file content}, "file": path}
//                  | {"unsaved": null, "setAside": path, "problem": text}
//     The recovery file a close left, if any (unsaved_codec.h gives its
//     content); one that does not read is renamed aside (the new path) and
//     said on standard error.
//   DiscardUnsaved() -> {}   removes the recovery file; no file is no error.
std::vector<shell::Method> desktopMethods(Desktop& desktop);

// The main window's fullscreen-exit hook: emits "projection:exited".
void forwardFullscreenExit(Desktop& desktop);

inline constexpr const char* kProjectionExited = "projection:exited";

}  // namespace quilvane
