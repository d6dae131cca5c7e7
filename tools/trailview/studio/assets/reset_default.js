// reset_default.js - one parameter back to its default: each row's meaning line ends in
// a button that names the class's default (from /api/state) and sets it in the set
// being edited, as a value typed there would.
import {edit, requestRun} from './controls.js';
import {el} from './dom.js';

// The default as the row's field shows it: a number without its trailing zeros.
function shown(text) {
  if (text === '') return '(empty)';
  const number = (part) => (Number.isFinite(Number(part)) ? String(Number(part)) : part);
  return text.trim().split(/\s+/).map(number).join(' ');
}

export function resetToDefault(p) {
  const row = document.querySelector('#params .row[data-param="' + CSS.escape(p.name) + '"]');
  edit.sets[edit.editing][p.name] = p.default;
  row.setValue(p.default);
  requestRun(edit.editing);
}

export function bindResets(params) {
  for (const p of params) {
    const row = document.querySelector('#params .row[data-param="' + CSS.escape(p.name) + '"]');
    if (!row) continue;
    let line = row.querySelector('.meaning');
    if (!line) {
      line = el('div', {className: 'meaning'});
      row.querySelector('.warn').before(line);
    }
    const button = el('button', {type: 'button', className: 'reset', textContent: '\u21ba ' + shown(p.default),
                                 title: 'Back to the default, ' + (p.default === '' ? 'empty' : p.default)});
    button.addEventListener('click', () => resetToDefault(p));
    line.append(' ', button);
  }
}
