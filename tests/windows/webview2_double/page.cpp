// The script (QUILVANE_DOUBLE_SCRIPT): one line each, a setting of the
// double before the view exists, or a page action. The actions run in turn
// once the first document has loaded, one per turn of the program's message
// loop; an "await" holds the next action until what it names has happened.
//
//   runtime missing                   no runtime is installed
//   environment fail <hresult> <n>    the first n creations end with hresult
//   environment refuse <hresult> <p>  creation in a profile whose path has p fails
//   controller fail <hresult>         the view's creation ends with hresult
//   controller close-first            the window is closed before the view exists
//
//   request <uri>                     the page asks for a file
//   post <source> <text>              the page posts a message ({key}, \n)
//   call <id> <text>                  the page's runtime calls: "<id>\n{key}<text>"
//   call-then-reload <id> <text>      the same call, and the page reloads before
//                                     the program has answered it
//   await <event>                     "reply <id>", "close-asked", "view-visible"
//   navigate <uri> | frame <uri> | new-window <uri> | permission <kind> <uri>
//   fullscreen on|off | process-failed <kind> | minimise | window
//   close | query-end-session | end-session
//   answer-close                      the page answers the close's script
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>

#include "double.h"

namespace quilvane::webview2_double {
namespace {

constexpr std::string_view kOrigin = "https://quilvane.example/";

struct Script {
  Setup setup;
  std::deque<std::string> actions;
};

std::string replaced(std::string text, std::string_view mark, std::string_view by) {
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
    text.replace(at, mark.size(), by);
  return text;
}

HRESULT hresult(const std::string& text) {
  return static_cast<HRESULT>(std::stoul(text, nullptr, 0));
}

Script readScript() {
  Script script;
  const wchar_t* path = _wgetenv(L"QUILVANE_DOUBLE_SCRIPT");
  if (!path) return script;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    std::istringstream words(line);
    std::string first, second, third, fourth;
    words >> first >> second >> third >> fourth;
    Setup& setup = script.setup;
    if (first == "runtime" && second == "missing") {
      setup.runtimeMissing = true;
    } else if (first == "environment" && second == "fail") {
      setup.environmentFailure = hresult(third);
      setup.environmentFailures = std::stoi(fourth);
    } else if (first == "environment" && second == "refuse") {
      setup.refusedProfileFailure = hresult(third);
      setup.refusedProfilePart = wide(fourth);
    } else if (first == "controller" && second == "fail") {
      setup.controllerFailure = hresult(third);
    } else if (first == "controller" && second == "close-first") {
      setup.closeBeforeController = true;
    } else {
      script.actions.push_back(line);
    }
  }
  return script;
}

Script& script() {
  static Script read = readScript();
  return read;
}

std::string awaited;  // what the page waits for; empty while it runs
bool answerClose = false;

void next();

void run(const std::string& line) {
  Page* page = webview2_double::page();
  const std::size_t space = line.find(' ');
  const std::string verb = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  record({{"at", "action"}, {"action", line}});
  const auto text = [page](const std::string& written) {
    return replaced(replaced(written, "{key}", page->key()), "\\n", "\n");
  };
  const std::size_t split = rest.find(' ');
  const std::string head = rest.substr(0, split);
  const std::string tail = split == std::string::npos ? std::string() : rest.substr(split + 1);
  const HWND window = page->parent();
  if (verb == "request") {
    page->request(rest);
  } else if (verb == "post") {
    page->message(head, text(tail));
  } else if (verb == "call") {
    page->message(std::string(kOrigin), head + "\n" + page->key() + text(tail));
    awaited = "reply " + head;
  } else if (verb == "call-then-reload") {
    page->message(std::string(kOrigin), head + "\n" + page->key() + text(tail));
    page->navigate(std::string(kOrigin), false);
  } else if (verb == "await") {
    awaited = rest;
  } else if (verb == "navigate") {
    page->navigate(rest, false);
  } else if (verb == "frame") {
    page->navigate(rest, true);
  } else if (verb == "new-window") {
    page->newWindow(rest);
  } else if (verb == "permission") {
    page->permission(std::stoi(head), tail);
  } else if (verb == "fullscreen") {
    page->fullscreen(rest == "on");
  } else if (verb == "process-failed") {
    page->processFailed(std::stoi(rest));
  } else if (verb == "window") {
    record({{"at", "window"}, {"state", windowState(window)}});
  } else if (verb == "minimise") {
    ShowWindow(window, SW_MINIMIZE);
  } else if (verb == "close") {
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else if (verb == "answer-close") {
    answerClose = true;
  } else if (verb == "query-end-session") {
    const LRESULT allowed = SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    record({{"at", "query-end-session"}, {"allowed", allowed != 0}});
  } else if (verb == "end-session") {
    SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    record({{"at", "session-ended"}, {"window", IsWindow(window) != FALSE}});
  } else {
    record({{"at", "unknown-action"}, {"action", line}});
  }
}

void next() {
  later([] {
    if (!awaited.empty() || script().actions.empty()) return;
    const std::string line = script().actions.front();
    script().actions.pop_front();
    run(line);
    next();
  });
}

}  // namespace

const Setup& setup() { return script().setup; }

void startPage() { next(); }

void reached(const std::string& event) {
  if (event == "close-asked" && answerClose) {
    // What the close's script posts once the page's saves are done.
    later([] {
      if (Page* page = webview2_double::page())
        page->message(std::string(kOrigin), page->closeAnswer());
    });
  }
  if (awaited.empty() || event != awaited) return;
  record({{"at", "reached"}, {"event", event}});
  awaited.clear();
  next();
}

}  // namespace quilvane::webview2_double
