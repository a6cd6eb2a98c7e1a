// WebView2's message channel in the shape the shell runtime (../gtk/runtime.js)
// posts through: postMessage(text) -> Promise of the reply text. The backend
// wraps this and the runtime in one closure, so the channel, like the key,
// is reachable by no page script. WebView2 messages carry no reply of their
// own: each call has an id, and the host answers with {id, ok, text}.
/* exported quilvaneChannel -- read by the runtime it is composed with */
const quilvaneChannel = (() => {
  const webview = window.chrome?.webview;
  if (!webview) return null;
  const post = webview.postMessage.bind(webview);
  const pending = new Map();  // id -> {resolve, reject}
  let nextId = 1;
  webview.addEventListener("message", (event) => {
    const answer = event.data;
    const waiting = answer && pending.get(answer.id);
    if (!waiting) return;
    pending.delete(answer.id);
    if (answer.ok) waiting.resolve(answer.text);
    else waiting.reject(new Error(answer.text));
  });
  return Object.freeze({
    postMessage(text) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        post(id + "\n" + text);
      });
    },
  });
})();
