// shortcuts.js - the keyboard: one table of keys, what they do and how the page lists them.
//
// Keys act on the viewport unless a text or number field has the focus, which keeps its
// keys to itself. A slider, the time line, a button, a box or a menu clicked last does
// not: space still plays and the arrows still step a frame.
import {$, el} from './dom.js';
import {fit, isPlaying, setPlaying, stats, stepFrames, toFrame, zoomBy} from './viewport.js';

const KEYS = [
  {keys: [' '], label: 'space', does: 'play or pause', act: () => setPlaying(!isPlaying())},
  {keys: ['ArrowLeft'], label: '\u2190', does: 'a frame back', act: () => stepFrames(-1)},
  {keys: ['ArrowRight'], label: '\u2192', does: 'a frame on', act: () => stepFrames(1)},
  {keys: ['Home'], label: 'Home', does: 'the first frame', act: () => toFrame(0)},
  {keys: ['End'], label: 'End', does: 'the last frame', act: () => toFrame(-1)},
  {keys: ['f', 'F'], label: 'F', does: 'fit', act: () => fit()},
  {keys: ['+', '='], label: '+', does: 'zoom in', act: () => zoomBy(1.25)},
  {keys: ['-', '_'], label: '\u2212', does: 'zoom out', act: () => zoomBy(0.8)},
];

// Extra keys other modules bring (undo and redo), listed with the rest.
const more = [];
export function addShortcut(entry) {
  more.push(entry);
  listShortcuts();
}

const TYPED = ['text', 'search', 'number', 'email', 'url', 'tel', 'password'];

function typing(target) {
  if (target instanceof HTMLTextAreaElement || target.isContentEditable) return true;
  return target instanceof HTMLInputElement && TYPED.includes(target.type);
}

function keyFor(e) {
  if (e.ctrlKey || e.metaKey || e.altKey || typing(e.target)) return null;
  return KEYS.find((entry) => entry.keys.includes(e.key)) || null;
}

function listShortcuts() {
  const list = $('shortcuts');
  list.textContent = '';
  for (const k of [...KEYS, ...more]) {
    list.append(el('kbd', {textContent: k.label}), ' ' + k.does + '  ');
  }
}

export function bindShortcuts() {
  listShortcuts();
  document.addEventListener('keydown', (e) => {
    for (const k of more)
      if (k.match(e)) {
        e.preventDefault();
        k.act();
        stats.keys++;
        return;
      }
    const k = keyFor(e);
    if (!k) return;
    e.preventDefault();
    k.act();
    stats.keys++;
  });
  // A focused button or box acts on the release of space: the key has done its work already.
  document.addEventListener('keyup', (e) => { if (keyFor(e)) e.preventDefault(); });
}
