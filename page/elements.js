// The element helpers every view of the page shares.
// Text is set only when given, and always as text: names never become markup.
export function node(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = String(text);
  return element;
}

// A button that never submits a form, with its click handler.
export function button(text, onClick, className) {
  const element = node('button', className, text);
  element.type = 'button';
  element.addEventListener('click', onClick);
  return element;
}

export function byId(id) {
  return document.getElementById(id);
}

// Fixed texts are set only when they change: replacing a text node with an
// equal one still costs a layout of its box on every redraw.
export function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

// Writes an element property only when it changes: even a write of the same
// `hidden` or `inert` value makes the browser style the element again.
export function assign(element, property, value) {
  if (element[property] !== value) element[property] = value;
}

// What a host export is given to hold its control disabled while it runs.
export function disabling(control) {
  return (busy) => {
    control.disabled = busy;
  };
}
