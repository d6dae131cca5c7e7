// shortcuts.js - the keyboard shortcuts: one table that both the key handler and the
// list on the page read, so a key the page names is a key that works.
//
// A key typed into a field belongs to the field: a minus in a number, an arrow on a
// slider. A focused button does not take the space bar for itself: space plays or
// pauses wherever the focus is, as in every player.
import {$, el} from './dom.js';
import {fit, goToFrame, stepFrames, togglePlaying, zoomBy} from './viewport.js';

// keys: the KeyboardEvent.key values; label: how the list writes them; button: the
// button that does the same, whose tooltip names the key.
export const SHORTCUTS = [
  {keys: [' '], label: 'space', does: 'play or pause', button: 'play', run: togglePlaying},
  {keys: ['ArrowLeft'], label: '\u2190', does: 'one frame back', button: 'step-back', run: () => stepFrames(-1)},
  {keys: ['ArrowRight'], label: '\u2192', does: 'one frame on', button: 'step', run: () => stepFrames(1)},
  {keys: ['Home'], label: 'Home', does: 'the first frame', run: () => goToFrame(0)},
  {keys: ['End'], label: 'End', does: 'the last frame', run: () => goToFrame(-1)},
  {keys: ['f', 'F'], label: 'F', does: 'fit the whole flight', button: 'fit', run: fit},
  {keys: ['+', '='], label: '+', does: 'zoom in', button: 'zoom-in', run: () => zoomBy(1.25)},
  {keys: ['-', '_'], label: '\u2212', does: 'zoom out', button: 'zoom-out', run: () => zoomBy(0.8)},
];

const KEEPS_ITS_KEYS = new Set(['text', 'number', 'search', 'range', 'email', 'url', 'password', 'tel']);

// Whether the key is the field's own: text being typed, a slider being moved, a list being picked from.
function fieldTakes(target) {
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  return target instanceof HTMLInputElement && KEEPS_ITS_KEYS.has(target.type);
}

export function shortcutFor(e) {
  if (e.ctrlKey || e.metaKey || e.altKey || fieldTakes(e.target)) return null;
  return SHORTCUTS.find((s) => s.keys.includes(e.key)) || null;
}

function listShortcuts() {
  const list = $('shortcuts');
  list.textContent = '';
  for (const s of SHORTCUTS) {
    list.append(el('dt', {textContent: s.label}), el('dd', {textContent: s.does}));
    if (s.button) {
      const b = $(s.button);
      b.title = (b.title ? b.title + ' ' : '') + '(' + s.label + ')';
    }
  }
}

export function bindShortcuts() {
  listShortcuts();
  document.addEventListener('keydown', (e) => {
    const s = shortcutFor(e);
    if (!s) return;
    // Also keeps a focused button from taking the space bar for a click of its own.
    e.preventDefault();
    s.run();
  });
}
