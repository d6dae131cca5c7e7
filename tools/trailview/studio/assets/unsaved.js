// unsaved.js - whether the values Save would write differ from what the file holds: a
// mark in the window's title and beside the file's name, and the browser's warning
// before the page is left with them unsaved.
//
// The file's values are the ones the page started from, then those of each Save and
// Reload (file.js says so through markSaved). The set Save writes is compared with them
// a few times a second, so every way a value changes (a field, a preset, a reset, A/B)
// is seen the same way. A value is the same when its text is, or when it holds the same
// numbers ("8" and "8.00000").
import {edit} from './controls.js';
import {$} from './dom.js';

const CHECK_MS = 200;
const TITLE = document.title;
let saved = null;

function sameValue(a, b) {
  if (a === b) return true;
  const x = String(a).trim().split(/\s+/), y = String(b).trim().split(/\s+/);
  const same = (v, w) => v === w || (v !== '' && w !== '' && Number(v) === Number(w));
  return x.length === y.length && x.every((v, i) => same(v, y[i]));
}

export function unsaved() {
  if (!saved || !edit.meta.canSave) return false;
  const now = edit.sets[edit.editing];
  return Object.keys(saved).some((name) => !sameValue(now[name] ?? '', saved[name]));
}

function showMark() {
  const dirty = unsaved();
  const name = (edit.meta.file || '').replace(/^.*\//, '');
  document.title = (dirty ? '\u25cf ' : '') + (name ? name + ' \u2014 ' : '') + TITLE;
  $('file').classList.toggle('unsaved', dirty);
}

// The file now holds these values.
export function markSaved(values) {
  saved = Object.assign({}, values);
  showMark();
}

export function bindUnsaved() {
  markSaved(edit.sets.A);
  setInterval(showMark, CHECK_MS);
  window.addEventListener('beforeunload', (e) => {
    if (!unsaved()) return;
    e.preventDefault();
    e.returnValue = '';  // what older browsers need to ask
  });
}
