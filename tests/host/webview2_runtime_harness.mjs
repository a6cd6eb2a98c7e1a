// Runs the WebView2 backend's composed runtime script (argv[2], made by
// webview2_runtime_test.cpp with origin argv[3] and key argv[4]) in fake
// windows with a fake window.chrome.webview, as the web view would before any
// page script, and checks the page side of the channel. Exits non-zero on
// the first failed check.
import assert from "node:assert/strict";
import fs from "node:fs";
import vm from "node:vm";

const [script, origin, key] = [fs.readFileSync(process.argv[2], "utf8"), process.argv[3], process.argv[4]];

function frame({ at = origin, top = true, webview = true } = {}) {
  const posted = [];
  const listeners = [];
  const channel = {
    postMessage(text) { posted.push(text); },
    addEventListener(type, listener) { if (type === "message") listeners.push(listener); },
  };
  const win = { location: { origin: at }, setTimeout, console };
  if (webview) win.chrome = { webview: channel };
  win.window = win;
  win.top = top ? win : {};
  vm.createContext(win);
  vm.runInContext(script, win);
  return { win, channel, posted, answer: (data) => listeners.forEach((l) => l({ data })) };
}
const settle = () => new Promise((resolve) => setImmediate(resolve));
const parse = (posted) => {
  const [id, rest] = [posted.slice(0, posted.indexOf("\n")), posted.slice(posted.indexOf("\n") + 1)];
  assert.ok(rest.startsWith(key), "the key leads every call");
  return { id: Number(id), call: JSON.parse(rest.slice(key.length)) };
};

// Our top frame: calls go out with an id and the key, replies settle them by id.
{
  const page = frame();
  const shell = page.win.quilvaneShell;
  assert.equal(typeof shell.call, "function");
  const load = shell.call("main.Desktop.Load");
  const save = shell.call("main.Desktop.Save", { classes: [] }, 3, undefined);
  const exported = shell.call("main.Desktop.ExportBackup", {});
  assert.equal(page.posted.length, 3);
  const [first, second, third] = page.posted.map(parse);
  assert.deepEqual(first.call, { name: "main.Desktop.Load", args: [] });
  assert.deepEqual(second.call, { name: "main.Desktop.Save", args: ['{"classes":[]}', "3", "null"] });
  assert.equal(new Set([first.id, second.id, third.id]).size, 3, "every call has its own id");

  let loaded, failure, path;
  load.then((value) => { loaded = value; });
  save.catch((error) => { failure = error; });
  exported.then((value) => { path = value; });
  page.answer({ id: 999, ok: true, text: "{}" });  // nobody waits for this one
  page.answer({ id: third.id, ok: true, text: JSON.stringify({ kind: "text", body: "C:\\备份 \"一\".json" }) });
  page.answer({ id: second.id, ok: false, text: "数据库已在其他窗口修改，请先导出当前备份，再重启应用" });
  page.answer({ id: first.id, ok: true, text: JSON.stringify({ kind: "json", body: '{"revision":0,"state":null}' }) });
  await settle();
  assert.deepEqual(JSON.parse(JSON.stringify(loaded)), { revision: 0, state: null });
  assert.equal(failure.message, "数据库已在其他窗口修改，请先导出当前备份，再重启应用");
  assert.equal(path, "C:\\备份 \"一\".json", "a text reply arrives as the text itself");

  // Events reach every subscription until it is cancelled.
  const seen = [];
  const stop = shell.on("projection:exited", (event) => seen.push(event));
  page.win.__quilvaneDeliver("projection:exited", "main");
  stop();
  page.win.__quilvaneDeliver("projection:exited", "main");
  assert.deepEqual(JSON.parse(JSON.stringify(seen)), [{ name: "projection:exited", data: null, sender: "main" }]);

  // A page script that swaps the channel's postMessage later never sees the key.
  const stolen = [];
  page.channel.postMessage = (text) => stolen.push(text);
  shell.call("main.Desktop.Load");
  assert.equal(stolen.length, 0);
  assert.equal(page.posted.length, 4);
}

// Anywhere else there is no shell: another origin, a sub-frame, no web view.
for (const [what, options] of [
  ["another origin", { at: "https://example.com" }],
  ["a sub-frame", { top: false }],
  ["no web view channel", { webview: false }],
]) {
  const elsewhere = frame(options);
  assert.equal(elsewhere.win.quilvaneShell, undefined, what);
  assert.equal(elsewhere.posted.length, 0, what);
}
console.log("webview2 runtime: all checks passed");
