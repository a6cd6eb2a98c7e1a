#include "desktop_service.h"

#include <utility>

#include "exports.h"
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

Result<shell::Reply> backup(Desktop& desktop, const std::vector<std::string>& args) {
  auto state = documentArgument(args[0], "ExportBackup");
  if (!state) return fail(state.error());
  auto path = exportBackup(desktop, state.value());
  if (!path) return fail(path.error());
  return shell::Reply::text(std::move(path.value()));
}

Result<shell::Reply> ranking(Desktop& desktop, const std::vector<std::string>& args) {
  auto classId = argument(decodeText(args[0]), "ExportRanking", 1);
  if (!classId) return fail(classId.error());
  auto path = exportRanking(desktop, classId.value());
  if (!path) return fail(path.error());
  return shell::Reply::text(std::move(path.value()));
}

Result<shell::Reply> projection(Desktop& desktop, const std::vector<std::string>& args) {
  auto enabled = argument(decodeBoolean(args[0]), "SetProjection", 1);
  if (!enabled) return fail(enabled.error());
  // The window ignores a request for the state it is already in; leaving
  // fullscreen raises the exit hook, which tells the page.
  if (desktop.window != nullptr) desktop.window->setFullscreen(enabled.value());
  return shell::Reply::empty();
}

}  // namespace

std::vector<shell::Method> desktopMethods(Desktop& desktop) {
  Desktop* self = &desktop;
  return {
      {fullName("Load"), 0, [self](const auto&) { return load(*self); }},
      {fullName("Save"), 2, [self](const auto& args) { return save(*self, args); }},
      {fullName("ExportBackup"), 1, [self](const auto& args) { return backup(*self, args); }},
      {fullName("ExportRanking"), 1, [self](const auto& args) { return ranking(*self, args); }},
      {fullName("SetProjection"), 1, [self](const auto& args) { return projection(*self, args); }},
  };
}

void forwardFullscreenExit(Desktop& desktop) {
  if (desktop.app == nullptr || desktop.window == nullptr) return;
  desktop.app->emit(kProjectionExited, desktop.window->name());
}

}  // namespace quilvane
