#!/usr/bin/env python3
"""The Windows program's window under Wine, with the WebView2 test double.

Wine has no WebView2 runtime, so tests/windows/webview2_double stands in for
WebView2Loader.dll: it plays the page from a script and records, one JSON
line each, what the real quilvane.exe asks of its view. Each case below is a
script and what the record, the exit status and standard error must show.

    python3 tests/windows/window_test.py <Windows build folder>

Wine runs with its null display driver: windows exist but are not drawn, so
no screen is needed. The double answers the program's message boxes (and
records their text), so no run waits for a click.
"""
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build/windows").resolve()
WINE = "/usr/lib/wine/wine64" if os.access("/usr/lib/wine/wine64", os.X_OK) else shutil.which("wine64")
WINESERVER = str(pathlib.Path(WINE).parent / "wineserver")
ORIGIN = "https://quilvane.example"
DATED = re.compile(r"^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ", re.M)
# COREWEBVIEW2_PROCESS_FAILED_KIND and COREWEBVIEW2_PERMISSION_KIND values.
BROWSER_EXITED, RENDER_EXITED, RENDER_UNRESPONSIVE = 0, 1, 2
CAMERA, GEOLOCATION, CLIPBOARD_READ = 2, 3, 6

ENV = dict(os.environ, WINEPREFIX=str(BUILD / "wine-window"), WINEDEBUG="-all",
           WINEDLLOVERRIDES="mscoree=;mshtml=")
ENV.pop("DISPLAY", None)
ENV.pop("WAYLAND_DISPLAY", None)


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class Run:
    """One start of the program: its record, exit status and standard error."""

    def __init__(self, folder):
        self.folder = folder
        self.log = []
        self.status = None
        self.stderr = ""

    def read(self):
        text = (self.folder / "double.jsonl").read_text(encoding="utf-8") \
            if (self.folder / "double.jsonl").exists() else ""
        self.log = [json.loads(line) for line in text.splitlines() if line.strip()]

    def all(self, at, **fields):
        return [e for e in self.log if e["at"] == at and all(e.get(k) == v for k, v in fields.items())]

    def first(self, at, **fields):
        found = self.all(at, **fields)
        return found[0] if found else None

    def index(self, at, **fields):
        for i, e in enumerate(self.log):
            if e["at"] == at and all(e.get(k) == v for k, v in fields.items()):
                return i
        return -1

    def reply(self, call_id):
        return next((e["message"] for e in self.all("reply") if e["message"].get("id") == call_id), None)

    def response(self, uri):
        return self.first("response", uri=uri)

    def boxes(self):
        return self.all("message-box")

    def dated(self):
        return [line for line in self.stderr.splitlines() if DATED.match(line)]


def place(name, with_double=True):
    folder = BUILD / "window-test" / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    shutil.copy(BUILD / "host/quilvane.exe", folder)
    if with_double:
        shutil.copy(BUILD / "tests/windows/webview2_double/WebView2Loader.dll", folder)
    return folder


def start(folder, script):
    (folder / "script.txt").write_text("\n".join(script) + "\n", encoding="utf-8")
    env = dict(ENV, QUILVANE_DOUBLE_SCRIPT=windows_path(folder / "script.txt"),
               QUILVANE_DOUBLE_LOG=windows_path(folder / "double.jsonl"))
    return subprocess.Popen([WINE, "./quilvane.exe"], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def finish(folder, process):
    run = Run(folder)
    try:
        _, err = process.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        process.kill()
        _, err = process.communicate()
    run.status = process.returncode
    run.stderr = err.decode("utf-8", "replace").replace("\r", "")
    run.read()
    return run


def call(call_id, name, *args):
    return f"call {call_id} " + json.dumps({"name": f"main.Desktop.{name}", "args": list(args)},
                                          ensure_ascii=False)


def fits(window, width, height):
    """The window's size is width x height, or the screen's when that is smaller."""
    def one(size, wanted, screen):
        return size == wanted or (screen < wanted and screen <= size <= screen + 16)
    return one(window["width"], width, window["screenWidth"]) and \
        one(window["height"], height, window["screenHeight"])


def call_then_reload(call_id, name, *args):
    return call(call_id, name, *args).replace("call ", "call-then-reload ", 1)


def board_background():
    """The board's background colour, as its style sheet's root sets it."""
    root = re.search(r":root \{(.*?)\n\}", page_file("style.css"), re.S).group(1)
    return re.search(r"^  background: (#[0-9a-f]{6});", root, re.M).group(1)


def page_file(name):
    return (ROOT / "page" / name).read_bytes().decode("utf-8")


# ---- the cases: (name, script, checks); each check is (what, test of the run) ----

CLOSE = ["answer-close", "close"]

CASES = [
    ("window and first navigation", ["window"] + CLOSE, [
        ("the window is titled Quilvane and sized 1280 x 820 at 96 dpi (less on a smaller screen)",
         lambda r: (lambda w: w["title"] == "Quilvane" and fits(w, 1280, 820))(
             r.first("controller-asked")["window"])),
        ("its minimum size is 650 x 520",
         lambda r: (lambda w: (w["minWidth"], w["minHeight"]) == (650, 520))(r.first("window")["state"])),
        ("the view fills the client area",
         lambda r: (lambda b, w: 0 < w["width"] - b["width"] <= 16 and 0 < w["height"] - b["height"] <= 48)(
             r.all("bounds")[-1], r.first("window")["state"])),
        ("developer tools, context menu, host objects, zoom and the browser's keys are off",
         lambda r: all(r.first("setting", name=n)["value"] == 0 for n in [
             "AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "AreHostObjectsAllowed",
             "IsZoomControlEnabled", "AreBrowserAcceleratorKeysEnabled", "IsPinchZoomEnabled",
             "IsSwipeNavigationEnabled", "IsGeneralAutofillEnabled", "IsStatusBarEnabled"])),
        ("every request of the origin goes to the program",
         lambda r: r.first("request-filter")["uri"] == ORIGIN + "/*"),
        ("the runtime, with the run's key, is in place before the first navigation",
         lambda r: 0 <= r.index("document-script") < r.index("navigate")
         and re.fullmatch("[0-9a-f]{32}", r.first("document-script")["key"])),
        ("the first navigation opens the board at its origin",
         lambda r: r.first("navigate")["uri"] == ORIGIN + "/"),
        ("the program ends with status 0", lambda r: r.status == 0),
    ]),
    ("page files", [
        f"request {ORIGIN}/", f"request {ORIGIN}/app.js", f"request {ORIGIN}/style.css",
        f"request {ORIGIN}/shell/runtime.js", f"request {ORIGIN}/missing.js",
        f"request {ORIGIN}/../CMakeLists.txt", f"request {ORIGIN}/%2e%2e/CMakeLists.txt",
        f"request {ORIGIN}/..%2fCMakeLists.txt", f"request {ORIGIN}/page/../app.js",
        f"request {ORIGIN}/app.js%00.txt", "request https://quilvane.example.com/app.js",
    ] + CLOSE, [
        ("the entry document is the board's, rewritten to start the desktop bootstrap",
         lambda r: (lambda e: e["status"] == 200 and 'src="/desktop.js"' in e["body"]
                    and e["body"] != page_file("index.html"))(r.response(ORIGIN + "/"))),
        ("it carries its type and the security policy",
         lambda r: (lambda h: "Content-Type: text/html" in h and "\r\nContent-Security-Policy: " in h)(
             r.response(ORIGIN + "/")["headers"])),
        ("a page file is the compiled-in file, byte for byte",
         lambda r: r.response(ORIGIN + "/app.js")["body"] == page_file("app.js")
         and r.response(ORIGIN + "/style.css")["body"] == page_file("style.css")),
        ("the runtime's own path answers with its check",
         lambda r: r.response(ORIGIN + "/shell/runtime.js")["status"] == 200),
        ("anything else is 404 Not Found, traversal and other hosts included",
         lambda r: all(r.response(u)["status"] == 404 and r.response(u)["reason"] == "Not Found"
                       for u in [ORIGIN + "/missing.js", ORIGIN + "/../CMakeLists.txt",
                                 ORIGIN + "/%2e%2e/CMakeLists.txt", ORIGIN + "/..%2fCMakeLists.txt",
                                 ORIGIN + "/page/../app.js", ORIGIN + "/app.js%00.txt",
                                 "https://quilvane.example.com/app.js"])),
    ]),
    ("bridge calls", [
        call(1, "Load"),
        call(2, "SavePreference", json.dumps("board.note"), json.dumps("值 \"✓\"")),
        call(3, "LoadPreference", json.dumps("board.note")),
        call(17, "SavePreference", json.dumps("课堂 \"引号\""), json.dumps("x")),
        call(4, "Nope课堂"),
        call(5, "Save"),
        call(6, "LoadRecord", "not json"),
        call(7, "ExportBackup", "[]"),
        call(8, "ExportRanking", "1"),
        call(9, "ExportRecord", "1"),
        call(10, "LoadRecordPage", "1"),
        call(11, "LoadRecordDays", "1"),
        call(12, "LoadPickerRound", "1"),
        call(13, "SavePickerRound", "1", "1"),
        call(14, "SaveAward", "1", "1", "1"),
        call(15, "SetProjection", "true"),
        call(16, "SetProjection", "false"),
        'post https://quilvane.example/ 20\\n0123456789abcdef0123456789abcdef{"name":"main.Desktop.Load","args":[]}',
        'post https://elsewhere.example/ 21\\n{key}{"name":"main.Desktop.Load","args":[]}',
        'post https://quilvane.example/ x\\n{key}{"name":"main.Desktop.Load","args":[]}',
    ] + CLOSE, [
        ("Load answers with the stored snapshot", lambda r: r.reply(1)["ok"] and "revision" in r.reply(1)["text"]),
        ("a preference saved with Chinese text and quotes reads back unchanged",
         lambda r: r.reply(2)["ok"] and r.reply(3)["ok"]
         and json.loads(json.loads(r.reply(3)["text"])["body"]) == "值 \"✓\""),
        ("the store's refusal reaches the page character for character",
         lambda r: r.reply(17) == {"id": 17, "ok": False, "text": '设置名称无效：课堂 "引号"'}),
        ("an unknown method is refused with the bridge's text, character for character",
         lambda r: r.reply(4) == {"id": 4, "ok": False, "text": 'unknown method "main.Desktop.Nope课堂"'}),
        ("a call with too few arguments is refused with the bridge's text",
         lambda r: r.reply(5) == {"id": 5, "ok": False,
                                  "text": '"main.Desktop.Save" takes 2 arguments, got 0'}),
        ("every other method answers its call",
         lambda r: all(r.reply(i) is not None for i in range(6, 17))),
        ("an argument that does not decode is the method's refusal, unchanged",
         lambda r: r.reply(6)["text"].startswith('argument 1 of "main.Desktop.LoadRecord" does not decode: ')),
        ("a call with another key is refused",
         lambda r: r.reply(20) == {"id": 20, "ok": False, "text": "call refused: not from the page"}),
        ("a call from another origin is refused",
         lambda r: r.reply(21) == {"id": 21, "ok": False, "text": "call refused: not from the page"}),
        ("a message without an id gets no answer",
         lambda r: len(r.all("reply")) == 19),
    ]),
    ("refusals", [
        "navigate https://elsewhere.example/", f"navigate {ORIGIN}/index.html",
        "frame https://elsewhere.example/", f"frame {ORIGIN}/app.js",
        "new-window https://elsewhere.example/", f"new-window {ORIGIN}/",
        f"permission {CAMERA} {ORIGIN}/", f"permission {GEOLOCATION} {ORIGIN}/",
        f"permission {CLIPBOARD_READ} {ORIGIN}/",
    ] + CLOSE, [
        ("a navigation elsewhere is cancelled",
         lambda r: r.first("navigation", uri="https://elsewhere.example/")["cancelled"]),
        ("one within the origin goes ahead",
         lambda r: not r.first("navigation", uri=ORIGIN + "/index.html")["cancelled"]),
        ("a frame elsewhere is cancelled, a frame of the origin is not",
         lambda r: r.first("frame-navigation", uri="https://elsewhere.example/")["cancelled"]
         and not r.first("frame-navigation", uri=ORIGIN + "/app.js")["cancelled"]),
        ("no new window opens, wherever it would lead",
         lambda r: all(e["handled"] and not e["opened"] for e in r.all("new-window"))
         and len(r.all("new-window")) == 2),
        ("camera, location and clipboard reading are denied",
         lambda r: [e["state"] for e in r.all("permission")] == ["deny"] * 3),
    ]),
    ("fullscreen", [
        "fullscreen on", "fullscreen off", "fullscreen off",
        call(1, "SetProjection", "true"), call(2, "SetProjection", "true"),
        call(3, "SetProjection", "false"), call(4, "SetProjection", "false"),
    ] + CLOSE, [
        ("the page's fullscreen fills the screen without a frame",
         lambda r: not r.first("fullscreen", on=True)["window"]["captioned"]),
        ("leaving it brings the frame and the size back",
         lambda r: (lambda w, before: w["captioned"] and (w["width"], w["height"]) == before)(
             r.first("fullscreen", on=False)["window"],
             (r.first("controller-asked")["window"]["width"], r.first("controller-asked")["window"]["height"]))),
        ('"projection:exited" goes to the page once per way out of fullscreen, never otherwise',
         lambda r: len([e for e in r.all("deliver") if '"projection:exited"' in e["script"]]) == 2),
        ("the first after the page's own exit, the second after SetProjection false",
         lambda r: (lambda d: d[0] < r.index("action", action="fullscreen off") + 4
                    and d[1] > r.index("action", action=call(3, "SetProjection", "false")))(
             [i for i, e in enumerate(r.log) if e["at"] == "deliver"])),
    ]),
    ("close waits for the page", CLOSE, [
        ("the page is asked to finish its saves", lambda r: r.first("close-asked") is not None),
        ("the view closes once it has answered", lambda r: r.index("close-asked") < r.index("controller-close")),
        ("the program ends with status 0", lambda r: r.status == 0 and not r.boxes()),
    ]),
    ("close gives up on a silent page", ["close"], [
        ("the page is asked, never answers, and the window closes all the same",
         lambda r: 0 <= r.index("close-asked") < r.index("controller-close")),
        ("the program ends with status 0", lambda r: r.status == 0),
    ]),
    ("page process crashes", [f"process-failed {RENDER_EXITED}"] * 4, [
        ("each of the first three crashes loads the board again",
         lambda r: len(r.all("navigate")) == 4),
        ("the fourth ends the run with status 1 and a box saying so",
         lambda r: r.status == 1 and len(r.boxes()) == 1 and "意外退出" in r.boxes()[0]["text"]),
        ("and one dated line", lambda r: any("the web process ended unexpectedly" in l for l in r.dated())),
    ]),
    ("browser process ends", [f"process-failed {BROWSER_EXITED}"], [
        ("the run ends with status 1 and a box saying so",
         lambda r: r.status == 1 and len(r.boxes()) == 1 and "意外退出" in r.boxes()[0]["text"]),
    ]),
    ("runtime missing", ["runtime missing"], [
        ("the program ends with status 1", lambda r: r.status == 1),
        ("a Chinese box says how to get the runtime",
         lambda r: len(r.boxes()) == 1 and "缺少 Microsoft Edge WebView2 运行时" in r.boxes()[0]["text"]
         and "https://go.microsoft.com/fwlink/p/?LinkId=2124703" in r.boxes()[0]["text"]),
        ("one dated line says the same",
         lambda r: len(r.dated()) == 1 and "WebView2 Runtime is missing" in r.dated()[0]),
        ("no window was made", lambda r: r.first("controller-asked") is None),
    ]),
]

def second_start(folder, script):
    """Starts the program, and once its window is minimised, a second one in
    the same folder; the first run's record, with the second's status."""
    first = start(folder, script)
    record = folder / "double.jsonl"
    for _ in range(600):  # until the first window is down, however slow Wine is
        if record.exists() and '"at":"view-visible"' in record.read_text(encoding="utf-8"):
            break
        if first.poll() is not None:
            break
        subprocess.run(["sleep", "0.2"])
    env = dict(ENV, QUILVANE_DOUBLE_SCRIPT=windows_path(folder / "second.txt"),
               QUILVANE_DOUBLE_LOG=windows_path(folder / "second.jsonl"))
    (folder / "second.txt").write_text("answer-close\nclose\n", encoding="utf-8")
    second = subprocess.run([WINE, "./quilvane.exe"], cwd=folder, env=env, capture_output=True,
                            timeout=120)
    run = finish(folder, first)
    run.second_status = second.returncode
    run.second_made_view = (folder / "second.jsonl").exists()
    return run


CASES += [
    ("one program per data folder", ["minimise", "await view-visible"] + CLOSE, [
        ("minimised, the view is hidden", lambda r: r.first("view-visible", value=False) is not None),
        ("a second start in the same folder ends with status 0 without a window of its own",
         lambda r: r.second_status == 0 and not r.second_made_view),
        ("and brings the first window back", lambda r: r.first("view-visible", value=True) is not None
         and r.status == 0),
    ], second_start),
]

# What a careful reading of the backend against WebView2's documented rules found.
CASES += [
    ("window closed while the view is made", ["controller close-first"], [
        ("the view's creation ends with E_ABORT", lambda r: r.first("controller-made")["result"] == "0x80004004"),
        ("and the program ends quietly: status 0, no box, no error line",
         lambda r: r.status == 0 and not r.boxes() and not r.dated()),
    ]),
    ("session end with the board open", ["answer-close", "end-session"], [
        ("the page is asked to finish its saves before the session ends",
         lambda r: 0 <= r.index("close-asked") < r.index("session-ended")),
        ("and the window is gone when Windows goes on", lambda r: r.first("session-ended")["window"] is False),
        ("the program ends with status 0 and shows no box", lambda r: r.status == 0 and not r.boxes()),
    ]),
    ("browser gone at session end", ["query-end-session", f"process-failed {BROWSER_EXITED}"], [
        ("the program agrees to the session's end", lambda r: r.first("query-end-session")["allowed"]),
        ("the browser's end then is no error: status 0, no box, no error line",
         lambda r: r.status == 0 and not r.boxes() and not r.dated()),
    ]),
    ("profile busy at a quick reopen", ["environment fail 0x800700AA 2"] + CLOSE, [
        ("the environment is asked for again after the busy profile",
         lambda r: [e["result"] for e in r.all("environment")] == ["0x800700aa", "0x800700aa", "0x00000000"]),
        ("and the board opens", lambda r: r.first("navigate") is not None and r.status == 0),
    ]),
    ("roaming profile unreachable", ["environment refuse 0x80070035 Roaming"] + CLOSE, [
        ("the profile moves to the local application-data folder",
         lambda r: (lambda p: "\\Roaming\\" in p[0] and p[-1].endswith("\\AppData\\Local\\quilvane.exe"))(
             [e["profile"] for e in r.all("environment")])),
        ("with a dated line saying so", lambda r: any("AppData\\Local" in l for l in r.dated())),
        ("and the board opens", lambda r: r.first("navigate") is not None and r.status == 0),
    ]),
    ("reply after a reload", [
        call_then_reload(1, "Load"), call(2, "Load"),
    ] + CLOSE, [
        ("a call of the old document is not answered in the new one",
         lambda r: not [e for e in r.all("reply") if e["message"]["id"] == 1 and e["document"] == 2]),
        ("a call of the new document is", lambda r: r.reply(2)["ok"]),
    ]),
    ("hung page", [f"process-failed {RENDER_UNRESPONSIVE}"] * 2 + CLOSE, [
        ("a page that stays unresponsive is loaded again",
         lambda r: len(r.all("navigate")) + len(r.all("reload")) == 2),
        ("with a dated line saying so", lambda r: any("has not been responding" in l for l in r.dated())),
    ]),
    ("window before the view", CLOSE, [
        ("the window's background is the board's, not white",
         lambda r: r.first("controller-asked")["window"]["background"] == board_background()),
        ("and so is the view's until the page draws",
         lambda r: r.first("view-background") == {**r.first("view-background"),
                                                    "color": board_background(), "alpha": 255}),
        ("its own background never paints over the view", lambda r: r.first("loaded")["window"]["clipsChildren"]),
    ]),
]

# Checked in every run: the view is used from the window's thread alone, and
# nothing is asked of it that the double does not play.
EVERY_RUN = [
    ("every call into the view comes from the window's thread", lambda r: not r.all("wrong-thread")),
    ("no call the double does not answer", lambda r: not r.all("unanswered")),
]


def prepare_prefix():
    prefix = pathlib.Path(ENV["WINEPREFIX"])
    if not (prefix / "system.reg").exists():
        print("creating the Wine prefix for the window test")
        subprocess.run([WINE, "wineboot", "-i"], env=ENV, capture_output=True)
    # The null display driver: windows without a screen.
    subprocess.run([WINE, "reg", "add", r"HKCU\Software\Wine\Drivers", "/v", "Graphics",
                    "/d", "null", "/f"], env=ENV, capture_output=True)
    subprocess.run([WINESERVER, "-k"], env=ENV, capture_output=True)
    subprocess.run([WINESERVER, "-w"], env=ENV, capture_output=True)


def report(case, checks, run):
    failed = 0
    for what, test in checks + EVERY_RUN:
        try:
            good = bool(test(run))
        except (KeyError, TypeError, IndexError, AttributeError):
            good = False
        print(f"  {'ok' if good else 'FAIL'}: {what}")
        failed += not good
    if failed:
        print(f"  (exit {run.status}; standard error: {run.stderr.strip()[:2000]!r})")
        print(f"  (record: {run.folder / 'double.jsonl'})")
    return failed


def main():
    prepare_prefix()
    only = os.environ.get("QUILVANE_WINDOW_CASE")
    failed = 0
    for name, script, checks, *runner in CASES:
        if only and only != name:
            continue
        print(f"{name}:")
        folder = place(re.sub(r"\W+", "-", name))
        if runner:
            run = runner[0](folder, script)
        else:
            run = finish(folder, start(folder, script))
        failed += report(name, checks, run)
    print(f"window under Wine: {'all passed' if not failed else f'{failed} checks failed'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
