// controls.js - the parameter controls, the flight, A/B, and the runs they ask for.
//
// Every change sends the whole parameter set and the flight to the server, which flies
// it from the start through the real plug-in; a change made while a run is under way
// goes in the next one. A and B are two parameter sets on the same flight. The run's
// warnings are shown beside the value they are about. A value the server refuses keeps
// its mark until its field is edited again, and the runs go on with the last value that
// played in its place, so one refusal never holds up the changes that follow.
import {fetchRun} from './api.js';
import {$, el, setStatus} from './dom.js';
import {record, useState} from './history.js';
import {curveEditor} from './curve_editor.js';
import {gradientEditor} from './gradient_editor.js';
import {numberField, typingWaits} from './numbers.js';
import {canvasFor, loadTextures, runs, show, showTwo} from './viewport.js';

const PT_STRING = 1, PT_INT = 2, PT_FLOAT = 3, PT_COLOR = 4;
const KEY_EDITORS = {color_over_life: gradientEditor, size_over_life: curveEditor};
const FLIGHT_FIELDS = ['speed', 'duration', 'step', 'trails', 'seed', 'stopAt', 'teleportAt', 'removeAt'];

// What is being edited: the studio's state from the server (meta), the two parameter
// sets, which one the controls show, whether B is on, and the flight both fly.
export const edit = {meta: null, sets: {A: {}, B: {}}, editing: 'A', ab: false, flight: {}};
const sched = {A: {busy: false, wanted: false, changedAt: 0}, B: {busy: false, wanted: false, changedAt: 0}};
// A text field (the shader) runs after this pause in the typing, or on Enter: a word typed
// is one run and one undo step, not one for each of its letters.
const TEXT_PAUSE_MS = 400;
// What each set's last run that played was made of, and the refusals since: "A.size", or
// "flight.duration" for the flight both sets fly, with the server's message.
const good = {A: null, B: null};
const refused = {};

// The server's state sets the values, the flight and the controls up.
export function buildControls(meta) {
  edit.meta = meta;
  for (const p of meta.params) edit.sets.A[p.name] = p.value;
  edit.sets.B = Object.assign({}, edit.sets.A);
  edit.flight = Object.assign({}, meta.flight);
  buildParams();
  buildFlight();
  bindAb();
  showSet('A');
  useState(snapshot, restore);
}

// ---- What changed: listeners (the unsaved mark), and the state undo puts back ----

const listeners = [];
export function onValuesChanged(listener) { listeners.push(listener); }
export function valuesChanged() { for (const l of listeners) l(); }

// A whole set of values at once (a preset), as one change of the set being edited.
export function takeValues(values, why) {
  record(why);
  const set = edit.editing;
  forgetRefusals(set + '.');
  edit.sets[set] = Object.assign({}, edit.sets[set], values);
  showSet(set);
  valuesChanged();
  requestRun(set);
}

function snapshot() {
  return JSON.parse(JSON.stringify({sets: edit.sets, flight: edit.flight, ab: edit.ab, editing: edit.editing}));
}

function restore(state) {
  forgetRefusals('');
  edit.sets = state.sets;
  Object.assign(edit.flight, state.flight);
  showFlight();
  if (edit.ab !== state.ab) {
    edit.ab = state.ab;
    $('ab').checked = state.ab;
    $('ab-edit').hidden = !state.ab;
    showTwo(state.ab);
  }
  selectEditing(state.editing);
  valuesChanged();
  requestAll();
}

// ---- Runs: every change flies the flight again; changes made meanwhile go in the next run ----

export function requestRun(set) {
  const s = sched[set];
  s.wanted = true;
  s.changedAt = performance.now();
  if (!s.busy) sendRun(set);
}

// No run under way and none waiting to be sent.
export function runsIdle() { return Object.values(sched).every((s) => !s.busy && !s.wanted); }

function requestAll() {
  requestRun('A');
  if (edit.ab) requestRun('B');
}

async function sendRun(set) {
  const s = sched[set];
  s.busy = true;
  s.wanted = false;
  const changedAt = s.changedAt;
  const canvas = canvasFor(set);
  const flight = Object.assign({}, edit.flight);
  const params = Object.assign({}, edit.sets[set]);
  try {
    // The server frames its views for the canvas as it was asked for; the orbit frames alike.
    const framedFor = [canvas.width, canvas.height];
    const run = await fetchRun({params, flight, width: framedFor[0], height: framedFor[1]});
    Object.assign(run, {flight, changedAt, shownAt: 0, framedFor});
    await loadTextures(run);
    good[set] = {params, flight};
    showRunFacts(set, run);
    show(set, run);
  } catch (e) {
    refuse(set, params, flight, e);
    setStatus((edit.ab ? set + ': ' : '') + e.message, true);
  }
  s.busy = false;
  if (s.wanted) sendRun(set);
}

// A refused value gives way to the last one that played, unless it was changed meanwhile;
// what else the refused run carried then runs with it.
function refuse(set, params, flight, error) {
  const name = error.parameter;
  const last = good[set];
  if (name) {
    if (name.startsWith('flight.')) {
      const key = name.slice('flight.'.length);
      refused[name] = error.message;
      if (last && key in last.flight && edit.flight[key] === flight[key]) edit.flight[key] = last.flight[key];
    } else {
      refused[set + '.' + name] = error.message;
      if (last && name in last.params && edit.sets[set][name] === params[name]) edit.sets[set][name] = last.params[name];
    }
    valuesChanged();
  }
  if (set === edit.editing) showMarks(set, runs[set]);
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  if (name && last && !(same(edit.sets[set], last.params) && same(edit.flight, last.flight))) sched[set].wanted = true;
}

// The refusals whose key starts with prefix go ('' for all), and so do their marks.
function forgetRefusals(prefix) {
  let gone = false;
  for (const key of Object.keys(refused))
    if (key.startsWith(prefix)) {
      delete refused[key];
      gone = true;
    }
  if (gone && runs[edit.editing]) showMarks(edit.editing, runs[edit.editing]);
  else if (gone) clearMarks();
}

function showRunFacts(set, run) {
  if (set !== edit.editing) return;
  showMarks(set, run);
  $('console').textContent = run.console;
  setStatus(run.frames.length + ' frames, ' + run.drawCount + ' draws' +
            (run.trailRemoved ? ', trail removed at ' + (run.removedAt / 1000).toFixed(2) + ' s' : ''));
}

// The marks beside the values: the warnings of the run on screen and the refusals since.
function showMarks(set, run) {
  clearMarks();
  const list = $('warnings');
  for (const w of run ? run.warnings : []) {
    const beside = serverMark(w.parameter);
    if (beside) beside.textContent = (beside.textContent ? beside.textContent + ' ' : '') + '\u26a0 ' + w.message;
    else list.appendChild(el('div', {textContent: w.parameter + ': ' + w.message}));
  }
  for (const [key, message] of Object.entries(refused)) {
    const name = key.startsWith('flight.') ? key : key.startsWith(set + '.') ? key.slice(set.length + 1) : '';
    const w = name ? serverMark(name) : null;
    if (!w) continue;
    w.textContent = '\u2716 ' + message + (w.textContent ? ' ' + w.textContent : '');
    w.closest('.row').classList.add('bad');
  }
}

// The mark the server's answers write beside a value (typing mistakes have marks of their own).
function serverMark(parameter) {
  return document.querySelector('.warn.answer[data-for="' + CSS.escape(parameter) + '"]');
}

// Every answer replaces the marks of the one before, so no mark outlives its cause.
function clearMarks() {
  document.querySelectorAll('.warn.answer').forEach((w) => { w.textContent = ''; });
  document.querySelectorAll('.row.bad').forEach((r) => r.classList.remove('bad'));
  $('warnings').textContent = '';
}

// ---- Controls ----

// What a value takes, from the one parameter table the server reads (its sensible range
// as the describe listing writes it: "0.5 to 100", "0 or 1"), and the class's default.
function tooltip(p) {
  const info = p.info;
  const range = info.range ? 'sensible ' + info.range + (info.unit ? ' ' + info.unit : '') : (info.unit || '');
  return p.name + (info.meaning ? ': ' + info.meaning : '') + '\n' + (range ? range + '; ' : '') + 'default ' +
         (p.default === '' ? '(empty)' : p.default);
}

function kindOf(type) {
  return {[PT_STRING]: 'text', [PT_INT]: 'int', [PT_FLOAT]: 'float', [PT_COLOR]: 'color'}[type] || 'text';
}

// The groups and their order, and each parameter's range, come from the server's table.
function buildParams() {
  const holder = $('params');
  holder.textContent = '';
  const groups = {};
  for (const g of edit.meta.groups) {
    const fs = document.createElement('fieldset');
    fs.className = 'group';
    fs.dataset.group = g;
    const legend = document.createElement('legend');
    legend.textContent = g;
    fs.appendChild(legend);
    groups[g] = fs;
  }
  for (const p of edit.meta.params) {
    const g = groups[p.info.group] || groups.other;
    g.appendChild(paramRow(p));
  }
  for (const g of edit.meta.groups) if (groups[g].children.length > 1) holder.appendChild(groups[g]);
  for (const name of edit.meta.shaderNames) {
    const o = document.createElement('option');
    o.value = name;
    $('shader-names').appendChild(o);
  }
}

function paramRow(p) {
  const row = el('div', {className: 'row'});
  row.dataset.param = p.name;
  const id = 'p-' + p.name;
  row.appendChild(el('label', {htmlFor: id, textContent: p.name, title: tooltip(p)}));
  row.title = tooltip(p);
  const kind = kindOf(p.type);
  // A text field's words: Enter or leaving the field ends one, so the next is an undo step of its own.
  let word = 0;
  // how names a gesture within the value (a key editor's "drag", "add", "delete"), so
  // that a drag and the delete after it are two steps of undo.
  const change = (text, how) => {
    forgetRefusals(edit.editing + '.' + p.name);
    record(edit.editing + '.' + p.name + (how ? '.' + how : word ? '#' + word : ''));
    edit.sets[edit.editing][p.name] = text;
    valuesChanged();
    requestRun(edit.editing);
  };
  if (kind === 'int' || kind === 'float') {
    const info = p.info;
    const number = el('input', {id});
    const slider = el('input', {type: 'range', min: String(info.low ?? 0), max: String(info.high ?? 100),
                                step: String(info.step || (kind === 'int' ? 1 : 0.01))});
    slider.setAttribute('aria-label', p.name);
    slider.dataset.param = p.name;
    number.dataset.for = p.name;
    const field = numberField(number, {
      onValue: (text) => {
        // A number too small for a float plays as 0, and the field says so.
        if (kind === 'float' && Math.fround(Number(text)) === 0) number.value = text = '0';
        slider.value = text;
        change(text);
      },
      current: () => String(Number(edit.sets[edit.editing][p.name])),
      onEdit: () => forgetRefusals(edit.editing + '.' + p.name),
    });
    dragFromValue(slider);
    slider.addEventListener('input', () => { number.value = slider.value; field.setMark(''); change(slider.value); });
    row.append(number, slider);
    row.setValue = (text) => { number.value = String(Number(text)); slider.value = number.value; field.setMark(''); };
    row.typed = field.mark;
  } else if (kind === 'color') {
    const box = el('div', {className: 'colour'});
    const picker = el('input', {id, type: 'color'});
    const alpha = el('input', {title: 'alpha 0 to 255'});
    alpha.dataset.for = p.name;
    const alphaSlider = el('input', {type: 'range', min: '0', max: '255', step: '1'});
    alphaSlider.setAttribute('aria-label', p.name + ' alpha');
    dragFromValue(alphaSlider);
    const send = (a) => {
      const h = picker.value;
      const rgb = [1, 3, 5].map((i) => parseInt(h.substr(i, 2), 16));
      change([a, ...rgb].join(' '));
    };
    const alphaNow = () => edit.sets[edit.editing][p.name].trim().split(/\s+/)[0];
    const field = numberField(alpha, {onValue: (text) => { alphaSlider.value = text; send(text); }, current: alphaNow,
                                      onEdit: () => forgetRefusals(edit.editing + '.' + p.name)});
    picker.addEventListener('input', () => send(alphaNow()));
    alphaSlider.addEventListener('input', () => {
      alpha.value = alphaSlider.value;
      field.setMark('');
      send(alphaSlider.value);
    });
    box.append(picker, el('span', {className: 'unit', textContent: 'alpha'}), alpha, alphaSlider);
    row.append(box);
    row.setValue = (text) => {
      const [a, r, g, b] = text.trim().split(/\s+/).map(Number);
      picker.value = '#' + [r, g, b].map((v) => (v | 0).toString(16).padStart(2, '0')).join('');
      alpha.value = String(a);
      alphaSlider.value = String(a);
      field.setMark('');
    };
    row.typed = field.mark;
  } else {
    const input = el('input', {id, type: 'text', maxLength: 63, className: 'wide'});
    if (p.name.toLowerCase() === 'shader') input.setAttribute('list', 'shader-names');
    let timer = 0;
    const run = () => {
      clearTimeout(timer);
      timer = 0;
      typingWaits(input, false);
      if (input.value !== edit.sets[edit.editing][p.name]) change(input.value);
    };
    // The key texts get their editor under the text: it follows the text as typed, and
    // its gestures write the text at once.
    const makeEditor = KEY_EDITORS[p.name.toLowerCase()];
    const editor = makeEditor && makeEditor(p.name, edit.sets[edit.editing][p.name] ?? p.default, (text, how) => {
      clearTimeout(timer);
      timer = 0;
      typingWaits(input, false);
      input.value = text;
      change(text, how);
    });
    // A key waits for the pause; a name chosen whole (a suggestion, the picker) runs at once.
    input.addEventListener('input', (e) => {
      forgetRefusals(edit.editing + '.' + p.name);
      if (editor) editor.refresh(input.value);
      clearTimeout(timer);
      if (!e.inputType || e.inputType === 'insertReplacementText') {
        run();
      } else {
        timer = setTimeout(run, TEXT_PAUSE_MS);
        typingWaits(input, true);
      }
    });
    input.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter') return;
      run();
      ++word;
    });
    input.addEventListener('change', () => {
      run();
      ++word;
    });
    row.appendChild(input);
    if (editor) row.appendChild(editor);
    row.setValue = (text) => {
      clearTimeout(timer);
      timer = 0;
      typingWaits(input, false);
      input.value = text;
      if (editor) editor.refresh(text);
    };
  }
  row.appendChild(el('span', {className: 'unit', textContent: p.info.unit}));
  // Back to the class's default, in one click.
  const reset = el('button', {className: 'reset', textContent: '\u21ba', title: 'reset ' + p.name + ' to its default ' +
                              (p.default === '' ? '(empty)' : p.default)});
  reset.dataset.param = p.name;
  reset.addEventListener('click', () => { change(p.default); row.setValue(p.default); });
  row.appendChild(reset);
  if (p.info.meaning) row.appendChild(el('div', {className: 'meaning', textContent: p.info.meaning}));
  if (row.typed) row.appendChild(row.typed);
  const warn = el('span', {className: 'warn answer'});
  warn.dataset.for = p.name;
  row.appendChild(warn);
  return row;
}

export function showSet(set) {
  for (const row of document.querySelectorAll('#params .row')) {
    const value = edit.sets[set][row.dataset.param];
    if (value !== undefined) row.setValue(value);
  }
  if (runs[set]) showRunFacts(set, runs[set]);
}

// A slider moves from its value: a press on its track does not jump there, and a drag
// moves the value by the share of the track the pointer travels.
function dragFromValue(slider) {
  const stop = (e) => e.preventDefault();
  slider.addEventListener('mousedown', stop);
  slider.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    slider.focus();
    const min = Number(slider.min), max = Number(slider.max);
    const width = Math.max(1, slider.getBoundingClientRect().width);
    const x0 = e.clientX, v0 = Number(slider.value);
    slider.setPointerCapture(e.pointerId);
    const move = (m) => {
      const before = slider.value;
      slider.value = String(Math.min(max, Math.max(min, v0 + (m.clientX - x0) / width * (max - min))));
      if (slider.value !== before) slider.dispatchEvent(new Event('input', {bubbles: true}));
    };
    const up = () => {
      slider.removeEventListener('pointermove', move);
      slider.removeEventListener('pointerup', up);
      slider.removeEventListener('pointercancel', up);
    };
    slider.addEventListener('pointermove', move);
    slider.addEventListener('pointerup', up);
    slider.addEventListener('pointercancel', up);
  });
}

function buildFlight() {
  for (const p of edit.meta.paths) $('f-path').appendChild(el('option', {value: p, textContent: p}));
  const f = edit.flight;
  $('f-path').addEventListener('change', () => { record('flight.path'); f.path = $('f-path').value; requestAll(); });
  for (const key of FLIGHT_FIELDS) {
    const input = $('f-' + key);
    const never = key.endsWith('At');
    input.dataset.for = 'flight.' + key;
    const field = numberField(input, {
      onValue: (text) => { record('flight.' + key); f[key] = Number(text); requestAll(); },
      current: () => flightText(key),
      onEmpty: never ? () => { record('flight.' + key); f[key] = -1; requestAll(); } : undefined,
      onEdit: () => forgetRefusals('flight.' + key),
    });
    input.closest('.row').insertBefore(field.mark, input.closest('.row').querySelector('.warn'));
  }
  showFlight();
}

// An event's "never" (a negative time) shows as an empty field.
function flightText(key) {
  const v = edit.flight[key];
  return key.endsWith('At') && v < 0 ? '' : String(v);
}

function showFlight() {
  $('f-path').value = edit.flight.path;
  for (const key of FLIGHT_FIELDS) $('f-' + key).value = flightText(key);
}

function bindAb() {
  $('ab').addEventListener('change', () => {
    record('ab');
    edit.ab = $('ab').checked;
    $('ab-edit').hidden = !edit.ab;
    showTwo(edit.ab);
    if (!edit.ab) selectEditing('A');
    requestAll();
  });
  for (const radio of document.querySelectorAll('input[name=edit]'))
    radio.addEventListener('change', () => { if (radio.checked) selectEditing(radio.value); });
  $('copy-to-b').addEventListener('click', () => {
    record('copy');
    edit.sets.B = Object.assign({}, edit.sets.A);
    valuesChanged();
    if (edit.editing === 'B') showSet('B');
    requestRun('B');
  });
}

export function selectEditing(set) {
  edit.editing = set;
  for (const radio of document.querySelectorAll('input[name=edit]')) radio.checked = radio.value === set;
  $('save').textContent = edit.ab ? 'Save ' + set : 'Save';
  showSet(set);
}

