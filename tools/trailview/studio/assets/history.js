// history.js - undo and redo over every change of the page's values, and the list of
// the last changes with buttons for both.
//
// Before a change the page's whole state (both parameter sets, the flight, A/B and the
// set being edited) is kept, with the name of what changed; undo puts back the one
// before, redo the one after. The steps of one gesture (a slider dragged, a number typed)
// are one change: a change of the same value within GESTURE_MS of the last adds nothing.
import {$, el} from './dom.js';

const GESTURE_MS = 700;
const LISTED = 20;  // the changes the list shows, the newest first

const past = [], future = [];  // {state, key}: the state before (past) or after (future) the change named key
let last = {key: '', at: 0};
let hooks = null;  // {snapshot() -> state, restore(state)}

export function useState(snapshot, restore) { hooks = {snapshot, restore}; }

// Called before a change; key names the value that changes ("A.size", "flight.speed", "ab").
export function record(key) {
  if (!hooks) return;
  const now = performance.now();
  if (key === last.key && now - last.at < GESTURE_MS) {
    last.at = now;
    return;
  }
  past.push({state: hooks.snapshot(), key});
  if (past.length > 500) past.shift();
  future.length = 0;
  last = {key, at: now};
  showHistory();
}

function move(from, to) {
  if (!hooks || from.length === 0) return false;
  const step = from.pop();
  to.push({state: hooks.snapshot(), key: step.key});
  hooks.restore(step.state);
  last = {key: '', at: 0};
  showHistory();
  return true;
}

export function undo() { return move(past, future); }
export function redo() { return move(future, past); }
export function depth() { return {undo: past.length, redo: future.length}; }

// ---- The list ----

const NAMES = {ab: 'A/B on or off', copy: 'copy A to B', preset: 'preset', reload: 'reload'};

// "A.size" -> "size", "B.size" -> "size of B", "flight.speed" -> "flight: speed".
function describe(key) {
  key = key.replace(/#\d+$/, '');  // a text field's word count
  if (NAMES[key]) return NAMES[key];
  const [set, name] = [key.slice(0, key.indexOf('.')), key.slice(key.indexOf('.') + 1)];
  if (set === 'flight') return 'flight: ' + name;
  return set === 'B' ? name + ' of B' : name;
}

function showHistory() {
  const list = $('history-list');
  if (!list) return;
  list.textContent = '';
  // Undone changes first (redo brings them back, the nearest last), then the changes in play.
  const undone = future.slice(-LISTED);
  undone.forEach((step, i) => {
    const steps = undone.length - i;
    list.appendChild(entry(step.key, true, () => { for (let n = 0; n < steps; ++n) redo(); }));
  });
  past.slice(-LISTED).reverse().forEach((step, i) => {
    list.appendChild(entry(step.key, false, () => { for (let n = 0; n <= i; ++n) undo(); }));
  });
  $('undo').disabled = past.length === 0;
  $('redo').disabled = future.length === 0;
}

function entry(key, undone, go) {
  const item = el('li', {className: undone ? 'undone' : ''});
  const button = el('button', {type: 'button', textContent: describe(key),
                               title: undone ? 'redo up to this change' : 'undo back to before this change'});
  button.addEventListener('click', go);
  item.appendChild(button);
  return item;
}

export function bindHistory() {
  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  showHistory();
}
