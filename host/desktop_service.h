#pragma once
// The Desktop service: the one object whose methods the page may call, bound
// as "main.Desktop." + method. It keeps nothing between calls; every call
// reads the store anew.
#include <string>
#include <vector>

#include "roster_store.h"
#include "shell.h"

namespace quilvane {

struct Desktop {
  RosterStore* db = nullptr;
  std::string directory;              // the program folder; save dialogs open there
  shell::Application* app = nullptr;  // set right after the application is created
  shell::Window* window = nullptr;    // set right after the window is created
};

// Load, Save, ExportBackup, ExportRanking, SetProjection under "main.Desktop.".
std::vector<shell::Method> desktopMethods(Desktop& desktop);

// The main window's fullscreen-exit hook: emits "projection:exited".
void forwardFullscreenExit(Desktop& desktop);

inline constexpr const char* kProjectionExited = "projection:exited";

}  // namespace quilvane
