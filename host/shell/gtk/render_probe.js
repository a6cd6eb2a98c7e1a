// Test builds only: reports on the console (which test builds copy to the
// program's standard error) when the board's first redraw is done, so start-up can be timed from
// outside without a driver. The redraw marks the body with data-view.
(() => {
  if (window !== window.top) return;
  const observer = new MutationObserver(() => {
    if (!document.body?.hasAttribute("data-view")) return;
    observer.disconnect();
    console.log("quilvane:first-render " + Date.now() + " navigation " + Math.round(performance.timeOrigin));
  });
  observer.observe(document, { subtree: true, attributes: true, attributeFilter: ["data-view"] });
})();
