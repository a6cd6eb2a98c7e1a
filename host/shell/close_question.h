#pragma once
// What a closing window asks when the page's saves have not reached the store
// within its wait: the texts both backends show, and what the page said it
// left unsaved (window.__quilvaneKeepUnsaved in page/desktop.js). Toolkit-neutral.
#include <cstdint>
#include <string>

namespace quilvane::shell {

// How long a closing window waits for the page's saves before it asks, and how
// long it waits for the page to hand over what is unsaved. Each save is one
// short transaction; the first wait covers a burst of them behind a database
// another program holds for most of the store's 4 s busy wait.
inline constexpr unsigned kCloseWaitMs = 5000;
inline constexpr unsigned kHandOverWaitMs = 3000;

// The page's scripts a closing window runs, each awaited:
//   kBeforeClose        resolves once everything the page holds is stored
//   kKeepUnsaved        writes what is not (the recovery file); gives
//                       {pending, awards, file, error}
//   kExportBeforeClose  the backup's save dialog; gives whether a file was written
inline constexpr const char* kBeforeClose = "await window.__quilvaneBeforeClose?.();";
inline constexpr const char* kKeepUnsaved =
    "return await window.__quilvaneKeepUnsaved?.() ?? null;";
inline constexpr const char* kExportBeforeClose =
    "return await window.__quilvaneExportBeforeClose?.() ?? false;";

struct UnsavedAtClose {
  bool answered = false;  // the page answered kKeepUnsaved in time
  bool pending = false;   // something is not stored
  std::int64_t awards = 0;
  std::string file;   // the recovery file written, or empty
  std::string error;  // why it could not be written
};

struct CloseQuestion {
  std::string title = "Quilvane";
  std::string primary;
  std::string secondary;
  std::string keepWaiting = "继续等待";
  std::string exportThenClose = "导出备份后关闭";
  std::string closeAnyway = "直接关闭";
};

CloseQuestion closeQuestion(const UnsavedAtClose& unsaved);

}  // namespace quilvane::shell
