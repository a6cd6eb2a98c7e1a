#pragma once
// A window and application that answer the service like the real shell
// would, without a display: fullscreen is a flag, the save dialog returns a
// scripted answer and remembers what it was asked.
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../portable_mkdtemp.h"
#include "shell.h"

namespace quilvane::testing {

class FakeWindow : public shell::Window {
 public:
  void setFullscreen(bool on) override {
    requests.push_back(on);
    if (on == fullscreen) return;
    fullscreen = on;
    if (!on && exitHook) exitHook();
  }
  Result<std::string> saveDialog(const shell::SaveDialogOptions& options) override {
    dialogs.push_back(options);
    return answer;
  }
  void onFullscreenExit(std::function<void()> hook) override { exitHook = std::move(hook); }
  std::string name() const override { return "main"; }

  bool fullscreen = false;
  std::vector<bool> requests;
  std::function<void()> exitHook;
  Result<std::string> answer = fail(shell::kCancelledByUser);
  std::vector<shell::SaveDialogOptions> dialogs;
};

class FakeApplication : public shell::Application {
 public:
  struct Event {
    std::string name;
    std::string sender;
  };
  shell::Window& createWindow(const shell::WindowOptions&) override { return window; }
  void emit(std::string_view event, std::string_view sender) override {
    events.push_back({std::string(event), std::string(sender)});
  }
  Status run() override { return success(); }
  bool present() override {
    ++presented;
    return true;
  }

  FakeWindow window;
  std::vector<Event> events;
  int presented = 0;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quilvane-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace quilvane::testing
