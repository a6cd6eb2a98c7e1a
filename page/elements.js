// The element helpers the board script and its record and picker views share.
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
