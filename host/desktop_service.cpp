#include "desktop_service.h"

#include <algorithm>
#include <utility>

#include "exports.h"
#include "picker_store.h"
#include "record_codec.h"
#include "record_export.h"
#include "record_pages.h"
#include "record_store.h"
#include "record_time.h"
#include "roster_codec.h"

namespace quilvane {
namespace {

constexpr std::string_view kPrefix = "main.Desktop.";

std::string fullName(std::string_view method) { return std::string(kPrefix) + std::string(method); }

// An argument that does not decode is the bridge's failure, not the
// method's, so it is worded by the bridge rather than passed on bare.
template <class T>
Result<T> argument(Result<T> decoded, std::string_view method, std::size_t position) {
  if (decoded) return decoded;
  return fail("argument " + std::to_string(position) + " of \"" + fullName(method) +
              "\" does not decode: " + decoded.error());
}

// A `null` document decodes to no document; the method then sees an empty
// one, which validation refuses like any other document without members.
Result<RosterState> documentArgument(const std::string& json, std::string_view method) {
  auto decoded = argument(decodeRoster(json), method, 1);
  if (!decoded) return fail(decoded.error());
  return decoded.value() ? std::move(*decoded.value()) : RosterState{};
}

Result<shell::Reply> load(Desktop& desktop) {
  auto snapshot = loadSnapshot(*desktop.db);
  if (!snapshot) return fail(snapshot.error());
  return shell::Reply::json(encodeCompact(snapshot.value()));
}

Result<shell::Reply> save(Desktop& desktop, const std::vector<std::string>& args) {
  auto state = documentArgument(args[0], "Save");
  if (!state) return fail(state.error());
  auto revision = argument(decodeInteger(args[1]), "Save", 2);
  if (!revision) return fail(revision.error());
  auto saved = saveSnapshot(*desktop.db, state.value(), revision.value());
  if (!saved) return fail(saved.error());
  return shell::Reply::json(std::to_string(saved.value()));
}

Result<shell::Reply> exportBackup(Desktop& desktop, const std::vector<std::string>& args) {
  auto state = documentArgument(args[0], "ExportBackup");
  if (!state) return fail(state.error());
  auto path = quilvane::exportBackup(desktop, state.value());
  if (!path) return fail(path.error());
  return shell::Reply::text(std::move(path.value()));
}

Result<shell::Reply> exportRanking(Desktop& desktop, const std::vector<std::string>& args) {
  auto classId = argument(decodeText(args[0]), "ExportRanking", 1);
  if (!classId) return fail(classId.error());
  auto path = quilvane::exportRanking(desktop, classId.value());
  if (!path) return fail(path.error());
  return shell::Reply::text(std::move(path.value()));
}

Result<shell::Reply> setProjection(Desktop& desktop, const std::vector<std::string>& args) {
  auto enabled = argument(decodeBoolean(args[0]), "SetProjection", 1);
  if (!enabled) return fail(enabled.error());
  // The window ignores a request for the state it is already in; leaving
  // fullscreen raises the exit hook, which tells the page.
  if (desktop.window != nullptr) desktop.window->setFullscreen(enabled.value());
  return shell::Reply::empty();
}

Result<shell::Reply> saveAward(Desktop& desktop, const std::vector<std::string>& args) {
  auto state = documentArgument(args[0], "SaveAward");
  if (!state) return fail(state.error());
  auto revision = argument(decodeInteger(args[1]), "SaveAward", 2);
  if (!revision) return fail(revision.error());
  // The entries' shape is the record's own concern, refused in its own words.
  auto entries = decodeEntries(args[2]);
  if (!entries) return fail(entries.error());
  auto saved = quilvane::saveAward(*desktop.db, state.value(), revision.value(), entries.value());
  if (!saved) return fail(saved.error());
  return shell::Reply::json(std::to_string(saved.value()));
}

Result<shell::Reply> loadRecord(Desktop& desktop, const std::vector<std::string>& args) {
  auto classId = argument(decodeText(args[0]), "LoadRecord", 1);
  if (!classId) return fail(classId.error());
  auto record = quilvane::loadRecord(*desktop.db, classId.value());
  if (!record) return fail(record.error());
  return shell::Reply::json(encodeRecordList(record.value()));
}

Result<shell::Reply> loadRecordPage(Desktop& desktop, const std::vector<std::string>& args) {
  auto query = decodeRecordPageQuery(args[0]);
  if (!query) return fail(query.error());
  auto page = quilvane::loadRecordPage(*desktop.db, query.value());
  if (!page) return fail(page.error());
  return shell::Reply::json(encodeRecordPage(page.value()));
}

Result<shell::Reply> loadRecordDays(Desktop& desktop, const std::vector<std::string>& args) {
  auto query = decodeRecordDaysQuery(args[0]);
  if (!query) return fail(query.error());
  auto days = quilvane::loadRecordDays(*desktop.db, query.value().classId, query.value().fromMs,
                                       query.value().toMs);
  if (!days) return fail(days.error());
  return shell::Reply::json(encodeRecordDays(days.value()));
}

Result<shell::Reply> loadRecordTotals(Desktop& desktop, const std::vector<std::string>& args) {
  auto query = decodeRecordTotalsQuery(args[0]);
  if (!query) return fail(query.error());
  auto totals = quilvane::loadRecordTotals(*desktop.db, query.value());
  if (!totals) return fail(totals.error());
  return shell::Reply::json(encodeRecordTotals(totals.value()));
}

Result<shell::Reply> setReason(Desktop& desktop, const std::vector<std::string>& args) {
  auto ids = decodeEntryIds(args[0]);
  if (!ids) return fail(ids.error());
  auto text = argument(decodeText(args[1]), "SetReason", 2);
  if (!text) return fail(text.error());
  if (Status set = quilvane::setReason(*desktop.db, ids.value(), text.value()); !set)
    return fail(set.error());
  return shell::Reply::empty();
}

Result<shell::Reply> loadPreference(Desktop& desktop, const std::vector<std::string>& args) {
  auto key = argument(decodeText(args[0]), "LoadPreference", 1);
  if (!key) return fail(key.error());
  auto value = quilvane::loadPreference(*desktop.db, key.value());
  if (!value) return fail(value.error());
  return shell::Reply::json(value.value() ? std::move(*value.value()) : "null");
}

Result<shell::Reply> savePreference(Desktop& desktop, const std::vector<std::string>& args) {
  auto key = argument(decodeText(args[0]), "SavePreference", 1);
  if (!key) return fail(key.error());
  if (Status saved = quilvane::savePreference(*desktop.db, key.value(), args[1]); !saved)
    return fail(saved.error());
  return shell::Reply::empty();
}

Result<shell::Reply> exportRecord(Desktop& desktop, const std::vector<std::string>& args) {
  auto classId = argument(decodeText(args[0]), "ExportRecord", 1);
  if (!classId) return fail(classId.error());
  auto path = quilvane::exportRecord(desktop, classId.value(), nowMillis());
  if (!path) return fail(path.error());
  return shell::Reply::text(std::move(path.value()));
}

Result<shell::Reply> loadPickerRound(Desktop& desktop, const std::vector<std::string>& args) {
  auto classId = argument(decodeText(args[0]), "LoadPickerRound", 1);
  if (!classId) return fail(classId.error());
  auto round = quilvane::loadPickerRound(*desktop.db, classId.value());
  if (!round) return fail(round.error());
  return shell::Reply::json(round.value() ? std::move(*round.value()) : "null");
}

Result<shell::Reply> savePickerRound(Desktop& desktop, const std::vector<std::string>& args) {
  auto classId = argument(decodeText(args[0]), "SavePickerRound", 1);
  if (!classId) return fail(classId.error());
  if (Status saved = quilvane::savePickerRound(*desktop.db, classId.value(), args[1]); !saved)
    return fail(saved.error());
  return shell::Reply::empty();
}

constexpr const char* kNoUnsavedFile = "没有恢复文件的位置";

Result<shell::Reply> keepUnsaved(Desktop& desktop, const std::vector<std::string>& args) {
  if (desktop.unsaved == nullptr) return fail(kNoUnsavedFile);
  auto state = documentArgument(args[0], "KeepUnsaved");
  if (!state) return fail(state.error());
  auto revision = argument(decodeInteger(args[1]), "KeepUnsaved", 2);
  if (!revision) return fail(revision.error());
  auto entries = decodeEntries(args[2]);
  if (!entries) return fail(entries.error());
  auto awards = argument(decodeInteger(args[3]), "KeepUnsaved", 4);
  if (!awards) return fail(awards.error());
  UnsavedChanges changes{nowMillis(), revision.value(), std::max<std::int64_t>(awards.value(), 0),
                         std::move(state).value(), std::move(entries).value()};
  if (Status kept = desktop.unsaved->keep(changes); !kept) return fail(kept.error());
  return shell::Reply::json("{\"file\":" + encodeText(desktop.unsaved->path()) + "}");
}

Result<shell::Reply> loadUnsaved(Desktop& desktop) {
  if (desktop.unsaved == nullptr) return shell::Reply::json("{\"unsaved\":null}");
  UnsavedFound found = desktop.unsaved->load();
  if (found.changes) {
    return shell::Reply::json("{\"unsaved\":" + encodeUnsaved(*found.changes) +
                              ",\"file\":" + encodeText(desktop.unsaved->path()) + "}");
  }
  if (found.setAside.empty()) return shell::Reply::json("{\"unsaved\":null}");
  return shell::Reply::json("{\"unsaved\":null,\"setAside\":" + encodeText(found.setAside) +
                            ",\"problem\":" + encodeText(found.problem) + "}");
}

Result<shell::Reply> discardUnsaved(Desktop& desktop) {
  if (desktop.unsaved == nullptr) return shell::Reply::empty();
  if (Status removed = desktop.unsaved->discard(); !removed) return fail(removed.error());
  return shell::Reply::empty();
}

}  // namespace

std::vector<shell::Method> desktopMethods(Desktop& desktop) {
  Desktop* self = &desktop;
  return {
      {fullName("Load"), 0, [self](const auto&) { return load(*self); }},
      {fullName("Save"), 2, [self](const auto& args) { return save(*self, args); }},
      {fullName("ExportBackup"), 1, [self](const auto& args) { return exportBackup(*self, args); }},
      {fullName("ExportRanking"), 1,
       [self](const auto& args) { return exportRanking(*self, args); }},
      {fullName("SetProjection"), 1,
       [self](const auto& args) { return setProjection(*self, args); }},
      {fullName("SaveAward"), 3, [self](const auto& args) { return saveAward(*self, args); }},
      {fullName("LoadRecord"), 1, [self](const auto& args) { return loadRecord(*self, args); }},
      {fullName("LoadRecordPage"), 1,
       [self](const auto& args) { return loadRecordPage(*self, args); }},
      {fullName("LoadRecordDays"), 1,
       [self](const auto& args) { return loadRecordDays(*self, args); }},
      {fullName("LoadRecordTotals"), 1,
       [self](const auto& args) { return loadRecordTotals(*self, args); }},
      {fullName("SetReason"), 2, [self](const auto& args) { return setReason(*self, args); }},
      {fullName("LoadPreference"), 1,
       [self](const auto& args) { return loadPreference(*self, args); }},
      {fullName("SavePreference"), 2,
       [self](const auto& args) { return savePreference(*self, args); }},
      {fullName("ExportRecord"), 1, [self](const auto& args) { return exportRecord(*self, args); }},
      {fullName("LoadPickerRound"), 1,
       [self](const auto& args) { return loadPickerRound(*self, args); }},
      {fullName("SavePickerRound"), 2,
       [self](const auto& args) { return savePickerRound(*self, args); }},
      {fullName("KeepUnsaved"), 4, [self](const auto& args) { return keepUnsaved(*self, args); }},
      {fullName("LoadUnsaved"), 0, [self](const auto&) { return loadUnsaved(*self); }},
      {fullName("DiscardUnsaved"), 0, [self](const auto&) { return discardUnsaved(*self); }},
  };
}

void forwardFullscreenExit(Desktop& desktop) {
  if (desktop.app == nullptr || desktop.window == nullptr) return;
  desktop.app->emit(kProjectionExited, desktop.window->name());
}

}  // namespace quilvane
