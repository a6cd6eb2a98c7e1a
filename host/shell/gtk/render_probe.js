// Test builds only: reports on the console (which test builds copy to the
// program's standard error) when the board's first redraw is done, and when the
// frame that shows it has been drawn, so start-up can be timed from outside
// without a driver. The redraw marks the body with data-view.
(() => {
  if (window !== window.top) return;
  const observer = new MutationObserver(() => {
    if (!document.body?.hasAttribute("data-view")) return;
    observer.disconnect();
    console.log("quilvane:first-render " + Date.now() + " navigation " + Math.round(performance.timeOrigin));
    // A timer queued from the next frame's callback runs once that frame has
    // been laid out and painted: the board is then on screen and answers input.
    requestAnimationFrame(() => setTimeout(() => console.log("quilvane:first-frame " + Date.now())));
  });
  observer.observe(document, { subtree: true, attributes: true, attributeFilter: ["data-view"] });
})();
