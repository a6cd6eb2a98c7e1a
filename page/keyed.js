// The keyed redraw: draws a list of entries into a container, keeping the
// elements whose look is unchanged. It knows nothing of what it draws; what
// it needs is passed in.
//
// drawMembers(container, entries, { look, draw, patch, adopt }) -> whether the
// container's children were replaced, removed, added or moved.
//
// Contract. Afterwards the container's element children are exactly one
// element per entry, in the entries' order, and each shows its entry as
// draw(entry) would draw it now, so the document is the one a rebuild from
// scratch gives. Entries carry a unique string `id`. look(entry) is
// { base, effect, chosen, score? } (strings, booleans, numbers): two equal looks
// must mean two equal drawings. An element drawn earlier for the same id whose
// base and effect are unchanged is kept, and its animations run on undisturbed;
// if only `chosen` or `score` differ, patch(element, look, oldLook) brings it up
// to date in place and returns true, or returns false to have it drawn again.
// Every other entry gets a new element from draw(entry), put into the old
// element's place; with `adopt`, the old element takes over the new drawing's
// attributes and children instead and stays (see adoptDrawing); `adopt` is
// then { restarts(element), spares } (see adoptDrawing and createSpares). Children
// drawMembers did not draw are removed. Nothing here reads layout. Whoever
// takes effects off drawn elements in place calls forgetDrawnEffects, so the
// kept looks stay true. One award then draws one plot again, not the class.
const drawnLooks = new WeakMap(); // element -> { id, base, effect, chosen, score }; owned by drawMembers

export function drawMembers(container, entries, { look: lookOf, draw, patch, adopt = null }) {
  const drawn = new Map();
  for (let child = container.firstElementChild; child; child = child.nextElementSibling) {
    const look = drawnLooks.get(child);
    if (look) drawn.set(look.id, child);
  }
  let redrawn = false;
  const wanted = entries.map((entry) => {
    const look = lookOf(entry);
    const old = drawn.get(entry.id);
    const oldLook = old && drawnLooks.get(old);
    if (oldLook && oldLook.base === look.base && oldLook.effect === look.effect) {
      if (oldLook.chosen === look.chosen && oldLook.score === look.score) return old;
      if (patch(old, look, oldLook)) {
        Object.assign(oldLook, look);
        return old;
      }
    }
    const drawing = draw(entry);
    redrawn = true;
    let element = drawing;
    if (old && adopt && old.tagName === drawing.tagName) {
      adoptDrawing(old, drawing, adopt);
      element = old;
    } else if (old) {
      // Into the old element's place, which is usually where it belongs.
      old.replaceWith(drawing);
    }
    drawnLooks.set(element, { id: entry.id, ...look });
    return element;
  });
  return placeChildren(container, wanted) || redrawn;
}

// Makes `target` the element `drawing` is: the same attributes, inline style
// and children. The container keeps its child, so a grid places no item anew:
// the engine lays out and, drawing without a compositor, repaints the one
// changed plot instead of every plot of the stage.
//
// The target's own nodes stay where they are wherever the drawing has one of
// the same kind (tag and class), taking over its attributes and text
// (adoptNode); an overlay the stage showed before comes back from the spares
// when one is exactly what the drawing adds (`spares.like`). In the real window
// what the engine builds again costs memory it keeps: 200 real clicks round
// 8 members left 235 KiB an award in the web process while each award drew
// its plot from new elements, 206 with them kept. Kept elements keep
// their running motion, which a fresh drawing would start again: idle motion
// counts from the document's start anyway (keepIdleMotionInStep), and an
// award's motion starts with the class that shows the award.
//
// Only where that class went in this same turn (`restarts(target)`: the last
// award's effects, taken off in place, on the plot awarded again) would the
// engine see no change: then the children are put back as if new, and it
// starts their animations afresh. The focused child (a clicked figure's button) stays in
// its place, as taking it out would blur it, and both the blur and focusing
// its copy make the engine lay the page out inside the click, twice; its own
// children are put back.
function adoptDrawing(target, drawing, { restarts, spares }) {
  const children = adoptChildren(target, drawing, spares);
  adoptAttributes(target, drawing);
  if (!restarts(target)) {
    placeNodes(target, children, spares);
    return;
  }
  const focused = document.activeElement;
  const removed = [...target.childNodes].filter((child) => !children.includes(child));
  if (focused?.parentElement === target && children.includes(focused)) {
    for (const child of [...target.childNodes]) if (child !== focused) child.remove();
    const at = children.indexOf(focused);
    focused.before(...children.slice(0, at));
    focused.after(...children.slice(at + 1));
    focused.replaceChildren(...focused.childNodes);
  } else {
    target.replaceChildren(...children);
  }
  for (const child of removed) spares.keep(child);
}

// Leaves exactly `nodes` in `parent`, in that order, moving no node that is
// already in its place; what goes is offered to the spares.
function placeNodes(parent, nodes, spares) {
  const wanted = new Set(nodes);
  for (const child of [...parent.childNodes]) {
    if (wanted.has(child)) continue;
    child.remove();
    spares.keep(child);
  }
  let cursor = parent.firstChild;
  for (const node of nodes) {
    if (node === cursor) cursor = cursor.nextSibling;
    else parent.insertBefore(node, cursor);
  }
}

// The attributes and inline style. The style goes through the style object
// because the page's content policy refuses style attributes set as text.
function adoptAttributes(target, drawing) {
  for (const name of target.getAttributeNames()) {
    if (name !== 'style' && !drawing.hasAttribute(name)) target.removeAttribute(name);
  }
  for (const name of drawing.getAttributeNames()) {
    if (name === 'style') continue;
    const value = drawing.getAttribute(name);
    if (target.getAttribute(name) !== value) target.setAttribute(name, value);
  }
  // Never an empty cssText: Chromium writes a style attribute set so back
  // as style="" later, even after it was removed.
  const css = drawing.style.cssText;
  if (!css) target.removeAttribute('style');
  else if (target.style.cssText !== css) target.style.cssText = css;
}

// The nodes `target` is to hold, in the drawing's order: a child of the
// target of the same kind, made what the drawing's child is, or else the
// drawing's own child (or a spare exactly like it). The target itself is not
// changed.
function adoptChildren(target, drawing, spares) {
  const mine = new Map(); // kind -> the target's children of that kind, in order
  for (const child of target.childNodes) {
    const kind = nodeKind(child);
    if (mine.has(kind)) mine.get(kind).push(child);
    else mine.set(kind, [child]);
  }
  return [...drawing.childNodes].map((fresh) => {
    const old = mine.get(nodeKind(fresh))?.shift();
    if (!old) return spares.like(fresh) ?? fresh;
    adoptNode(old, fresh, spares);
    return old;
  });
}

function adoptNode(old, fresh, spares) {
  if (old.nodeType !== Node.ELEMENT_NODE) {
    if (old.nodeValue !== fresh.nodeValue) old.nodeValue = fresh.nodeValue;
    return;
  }
  adoptAttributes(old, fresh);
  placeNodes(old, adoptChildren(old, fresh, spares), spares);
}

function nodeKind(child) {
  return child.nodeType === Node.ELEMENT_NODE ? `${child.tagName} ${child.className}` : `#${child.nodeType}`;
}

// Elements taken out of drawn elements, kept to be put in again: keep(node)
// takes a detached element that matches `selector` (elements that carry no
// listener and nothing of one entry), at most `perKind` of each tag and
// class; like(fresh) gives back one equal to `fresh`, or null.
export function createSpares(selector, perKind) {
  const kept = new Map(); // kind -> detached elements
  return {
    keep(element) {
      if (element.nodeType !== Node.ELEMENT_NODE || !element.matches(selector)) return;
      const kind = nodeKind(element);
      const spares = kept.get(kind) ?? [];
      if (spares.length >= perKind) return;
      spares.push(element);
      kept.set(kind, spares);
    },
    like(fresh) {
      if (fresh.nodeType !== Node.ELEMENT_NODE) return null;
      const spares = kept.get(nodeKind(fresh));
      const at = spares ? spares.findIndex((spare) => spare.isEqualNode(fresh)) : -1;
      return at < 0 ? null : spares.splice(at, 1)[0];
    },
  };
}

// Leaves exactly `wanted` in the container, in that order, and says whether
// anything had to move. After an award the children already are in place;
// otherwise it moves as few elements as it can.
function placeChildren(container, wanted) {
  let cursor = container.firstElementChild;
  let index = 0;
  while (index < wanted.length && cursor === wanted[index]) {
    cursor = cursor.nextElementSibling;
    index += 1;
  }
  if (index === wanted.length && cursor === null) return false;
  const keep = new Set(wanted);
  for (let child = cursor; child;) {
    const next = child.nextElementSibling;
    if (!keep.has(child)) child.remove();
    child = next;
  }
  cursor = index === 0 ? container.firstElementChild : wanted[index - 1].nextElementSibling;
  for (const element of wanted.slice(index)) {
    if (element === cursor) cursor = cursor.nextElementSibling;
    else container.insertBefore(element, cursor);
  }
  return true;
}

// Marks the drawn elements under `root` as showing no award effect.
export function forgetDrawnEffects(root) {
  for (const child of root.children) {
    const look = drawnLooks.get(child);
    if (look) look.effect = '';
  }
}

// The look drawMembers last drew `element` with, or undefined.
export function drawnLook(element) {
  return drawnLooks.get(element);
}

// Remembers a look for an element drawn otherwise (the pagination's text).
export function noteDrawnLook(element, look) {
  drawnLooks.set(element, look);
}
