// The shell's runtime: call-by-name and event subscription for the page.
// Installed by the window into the top frame of our own origin before any page
// script runs. The channel key below is filled in per run; it lives only in
// this closure, so a frame that did not get this script cannot post calls the
// host would accept.
(() => {
  "use strict";
  if (window.quilvaneShell || window !== window.top || location.origin !== "@ORIGIN@") return;

  const key = "@KEY@";
  const channel = window.webkit.messageHandlers.quilvane;
  const listeners = new Map();  // event name -> Set of listeners

  // Arguments and results cross as JSON text: the engine's own value
  // conversion neither keeps key order nor carries undefined.
  function call(fullName, ...args) {
    let message;
    try {
      message = JSON.stringify({
        name: String(fullName),
        args: args.map((arg) => (arg === undefined ? "null" : JSON.stringify(arg))),
      });
    } catch (error) {
      return Promise.reject(error);
    }
    return channel.postMessage(key + message).then((reply) => {
      if (typeof reply !== "string") throw new Error("the host gave no reply");
      const { kind, body } = JSON.parse(reply);
      return kind === "text" ? body : JSON.parse(body);
    });
  }

  function on(eventName, listener) {
    const name = String(eventName);
    if (!listeners.has(name)) listeners.set(name, new Set());
    // A wrapper per subscription, so the same listener subscribed twice is called twice.
    const entry = (event) => listener(event);
    listeners.get(name).add(entry);
    return () => listeners.get(name)?.delete(entry);
  }

  // The host delivers application events through this entry.
  function deliver(name, sender) {
    for (const listener of [...(listeners.get(name) ?? [])]) {
      try {
        listener({ name, data: null, sender });
      } catch (error) {
        setTimeout(() => { throw error; });
      }
    }
  }

  const shell = Object.freeze({ call, on });
  Object.defineProperty(window, "quilvaneShell", { value: shell, enumerable: true });
  Object.defineProperty(window, "__quilvaneDeliver", { value: deliver });
})();
