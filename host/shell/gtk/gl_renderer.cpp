#include "gl_renderer.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quilvane::shell::gtk {
namespace {

// Without a render node (/dev/dri/renderD*) the machine has no GPU to draw
// with: nothing need be loaded to know that.
bool hasRenderNode() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

// The EGL and GL entry points asked for, by value: EGL 1.5 and GL ES 2.
using EglDisplay = void*;
using GetPlatformDisplay = EglDisplay (*)(unsigned, void*, const intptr_t*);
using Initialize = unsigned (*)(EglDisplay, int*, int*);
using BindApi = unsigned (*)(unsigned);
using CreateContext = void* (*)(EglDisplay, void*, void*, const int*);
using MakeCurrent = unsigned (*)(EglDisplay, void*, void*, void*);
using GetProcAddress = void* (*)(const char*);
using GetString = const unsigned char* (*)(unsigned);
constexpr unsigned kPlatformSurfaceless = 0x31DD;  // EGL_PLATFORM_SURFACELESS_MESA
constexpr unsigned kOpenGlEsApi = 0x30A0;          // EGL_OPENGL_ES_API
constexpr int kContextClientVersion = 0x3098;      // EGL_CONTEXT_CLIENT_VERSION
constexpr int kNone = 0x3038;                      // EGL_NONE
constexpr unsigned kRenderer = 0x1F01;             // GL_RENDERER

// In the child: the renderer's name, or "" when any step fails.
std::string askGl() {
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!egl) return {};
  auto proc = reinterpret_cast<GetProcAddress>(dlsym(egl, "eglGetProcAddress"));
  auto display = reinterpret_cast<GetPlatformDisplay>(dlsym(egl, "eglGetPlatformDisplay"));
  auto initialize = reinterpret_cast<Initialize>(dlsym(egl, "eglInitialize"));
  auto bind = reinterpret_cast<BindApi>(dlsym(egl, "eglBindAPI"));
  auto create = reinterpret_cast<CreateContext>(dlsym(egl, "eglCreateContext"));
  auto current = reinterpret_cast<MakeCurrent>(dlsym(egl, "eglMakeCurrent"));
  if (!proc || !display || !initialize || !bind || !create || !current) return {};
  EglDisplay shown = display(kPlatformSurfaceless, nullptr, nullptr);
  int major = 0;
  int minor = 0;
  if (!shown || !initialize(shown, &major, &minor) || !bind(kOpenGlEsApi)) return {};
  const std::array<int, 3> attributes = {kContextClientVersion, 2, kNone};
  void* context = create(shown, nullptr, nullptr, attributes.data());
  if (!context || !current(shown, nullptr, nullptr, context)) return {};
  auto getString = reinterpret_cast<GetString>(proc("glGetString"));
  const unsigned char* name = getString ? getString(kRenderer) : nullptr;
  return name ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

// Loading a GL driver costs the process that does it tens of MiB (Mesa with
// LLVM: about 24 MiB resident) for as long as it lives, so a child asks and
// ends. It has two seconds.
std::optional<std::string> askInChild() {
  int ends[2];
  if (pipe(ends) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return std::nullopt;
  }
  if (child == 0) {
    close(ends[0]);
    const std::string name = askGl();
    const ssize_t written = write(ends[1], name.data(), name.size());
    _exit(written == static_cast<ssize_t>(name.size()) ? 0 : 1);
  }
  close(ends[1]);
  std::string answer;
  pollfd wait{ends[0], POLLIN, 0};
  std::array<char, 256> chunk{};
  while (poll(&wait, 1, 2000) > 0) {
    const ssize_t got = read(ends[0], chunk.data(), chunk.size());
    if (got <= 0) break;
    answer.append(chunk.data(), static_cast<std::size_t>(got));
  }
  close(ends[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (answer.empty()) return std::nullopt;
  return answer;
}

}  // namespace

std::optional<std::string> glRendererName() {
#ifdef QUILVANE_AUTOMATION
  // Test builds only: the renderer's answer given, so that a test can show the
  // choice a machine with a GPU gets ("" is a machine with none).
  if (const char* given = std::getenv("QUILVANE_GL_RENDERER")) {
    if (*given == '\0') return std::nullopt;
    return std::string(given);
  }
#endif
  if (!hasRenderNode()) return std::nullopt;
  return askInChild();
}

}  // namespace quilvane::shell::gtk
