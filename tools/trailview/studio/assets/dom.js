// dom.js - the few page helpers every module uses: find an element, make one, say how it went.

export const $ = (id) => document.getElementById(id);

export function el(tag, props) { return Object.assign(document.createElement(tag), props || {}); }

export function setStatus(text, error) {
  const s = $('status');
  s.textContent = text;
  s.classList.toggle('error', !!error);
}
