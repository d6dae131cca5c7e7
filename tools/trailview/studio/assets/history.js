// history.js - undo and redo over every change of the page's values.
//
// Before a change the page's whole state (both parameter sets, the flight, A/B and the
// set being edited) is kept; undo puts back the one before, redo the one after. The
// steps of one gesture (a slider dragged, a number typed) are one change: a change of the
// same value within GESTURE_MS of the last adds nothing.
const GESTURE_MS = 700;

const past = [], future = [];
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
  past.push(hooks.snapshot());
  if (past.length > 500) past.shift();
  future.length = 0;
  last = {key, at: now};
}

function move(from, to) {
  if (!hooks || from.length === 0) return false;
  to.push(hooks.snapshot());
  hooks.restore(from.pop());
  last = {key: '', at: 0};
  return true;
}

export function undo() { return move(past, future); }
export function redo() { return move(future, past); }
export function depth() { return {undo: past.length, redo: future.length}; }
