// numbers.js - number fields that never show one value while another plays.
//
// A field reads what is typed as a number or marks it beside itself; an empty field or
// text that is no number runs nothing, and leaving the field puts back the value in play.
// Typing waits for a pause of TYPING_PAUSE_MS before it runs, so "40" is one run, not
// two; Enter runs it at once. A decimal comma ("12,5") is read as the point it means and
// shown as "12.5".
import {el} from './dom.js';

// Longer than the gap between a quick typist's keys, short enough not to be felt.
export const TYPING_PAUSE_MS = 60;

// The fields whose typed value still waits for the pause (the browser test waits for none).
const waiting = new Set();
export function typingPending() { return waiting.size > 0; }
// A field of another kind (the shader's text) whose typing waits for a pause says so here.
export function typingWaits(input, on) {
  if (on) waiting.add(input); else waiting.delete(input);
}

const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

// {empty: true}, {error: why} or {value: number, text: the number as the class will read it}.
export function parseNumber(raw) {
  let text = raw.trim();
  if (text === '') return {empty: true};
  if (!text.includes('.') && /^[+-]?\d*,\d+$/.test(text)) text = text.replace(',', '.');
  if (!NUMBER.test(text)) return {error: 'not a number: ' + JSON.stringify(raw)};
  const value = Number(text);
  if (!Number.isFinite(value)) return {error: 'out of range: ' + raw};
  return {value, text: String(value)};
}

// Binds a text field that holds a number. onValue(text) runs a parsed value; current()
// answers the text in play (to put back); onEmpty() answers true when an empty field is a
// value of its own (an event's "never") and has run it; onEdit() hears every key typed
// (a refusal of the value before is then out of date). The mark is created beside the field.
export function numberField(input, {onValue, current, onEmpty, onEdit, immediate}) {
  input.type = 'text';
  input.inputMode = 'decimal';
  input.autocomplete = 'off';
  const mark = el('span', {className: 'warn typed'});
  mark.dataset.for = input.dataset.for || '';
  let timer = 0;
  const row = () => input.closest('.row');
  const setMark = (text) => {
    mark.textContent = text ? '\u2716 ' + text : '';
    if (row()) row().classList.toggle('typo', !!text);
  };
  const run = () => {
    timer = 0;
    waiting.delete(input);
    const parsed = parseNumber(input.value);
    if (parsed.error) return setMark(parsed.error);
    setMark('');
    if (parsed.empty) {
      if (onEmpty) onEmpty();
      return;
    }
    onValue(parsed.text);
  };
  input.addEventListener('input', () => {
    if (onEdit) onEdit();
    const parsed = parseNumber(input.value);
    setMark(parsed.error || '');
    clearTimeout(timer);
    waiting.delete(input);
    if (parsed.error || (parsed.empty && !onEmpty)) return;
    if (immediate) {
      run();
    } else {
      timer = setTimeout(run, TYPING_PAUSE_MS);
      waiting.add(input);
    }
  });
  input.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' || !timer) return;
    clearTimeout(timer);
    run();
  });
  // Leaving the field: a pending value runs now; text that plays nothing gives way to what plays.
  input.addEventListener('change', () => {
    if (timer) {
      clearTimeout(timer);
      run();
    }
    const parsed = parseNumber(input.value);
    if (parsed.error || (parsed.empty && !onEmpty)) {
      input.value = current();
      setMark('');
    } else if (!parsed.empty) {
      input.value = parsed.text;
    }
  });
  return {mark, setMark, pending: () => timer !== 0};
}
