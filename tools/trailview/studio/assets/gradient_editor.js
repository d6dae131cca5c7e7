// gradient_editor.js - the strip of color_over_life: a sprite's life from birth (left)
// to expiry (right), its colour keys as markers on it. A click on the strip adds a key
// there, a marker drags along it, a double click or the delete button takes the chosen
// key away, and the colour and alpha fields give the chosen key its colour. Every edit
// writes the text back through the row's own change, so undo, reset and A/B hold it.
import {el} from './dom.js';
import {MAX_KEYS, colourAt, readKeys, writeKeys} from './keys.js';

const rgba = (v) => 'rgba(' + [0, 2, 4].map((c) => parseInt(v.substr(c, 2), 16)).join(',') + ',' +
                    (parseInt(v.substr(6, 2), 16) / 255).toFixed(3) + ')';

// A strip for one row: text() the row's current text, send(text) its change.
export function gradientEditor(name, text, send) {
  const box = el('div', {className: 'key-editor gradient'});
  box.dataset.for = name;
  const strip = el('div', {className: 'strip', title: 'colour and alpha over a sprite\'s life, birth at the left, ' +
                          'expiry at the right: click to add a key, drag a key to move it, double-click to delete it'});
  const picker = el('input', {type: 'color', title: 'the chosen key\'s colour'});
  const alpha = el('input', {type: 'range', min: '0', max: '255', step: '1', title: 'the chosen key\'s alpha, 0 to 255'});
  alpha.setAttribute('aria-label', name + ' key alpha');
  const remove = el('button', {textContent: 'delete key', title: 'delete the chosen key'});
  const note = el('span', {className: 'unit'});
  box.append(strip, el('div', {className: 'key-fields'}), note);
  box.lastChild.previousSibling.append(picker, el('span', {className: 'unit', textContent: 'alpha'}), alpha, remove);
  let keys = [], chosen = -1;

  const commit = (how) => send(writeKeys(keys, 'color'), how);
  // The markers stay the same elements while the keys keep their number, so that the
  // two clicks of a double click land on one marker.
  function draw() {
    const stops = keys.length === 0 ? ['rgba(255,255,255,1) 0%', 'rgba(255,255,255,1) 100%']
                                    : [...Array(21).keys()].map((i) => rgba(colourAt(keys, i / 20)) + ' ' + i * 5 + '%');
    strip.style.backgroundImage = 'linear-gradient(to right,' + stops.join(',') + ')';
    while (strip.children.length > keys.length) strip.lastChild.remove();
    while (strip.children.length < keys.length) {
      const marker = el('div', {className: 'key'});
      marker.dataset.key = String(strip.children.length);
      marker.addEventListener('pointerdown', (e) => grab(e, Number(marker.dataset.key)));
      marker.addEventListener('dblclick', (e) => { e.stopPropagation(); drop(Number(marker.dataset.key)); });
      strip.appendChild(marker);
    }
    keys.forEach((k, i) => {
      const marker = strip.children[i];
      marker.className = 'key' + (i === chosen ? ' chosen' : '');
      marker.title = 'key ' + i + ': time ' + k.t + ', RRGGBBAA ' + k.v;
      marker.style.left = (k.t * 100) + '%';
      marker.style.background = rgba(k.v);
    });
    const k = keys[chosen];
    picker.disabled = alpha.disabled = remove.disabled = !k;
    if (k) {
      picker.value = '#' + k.v.substr(0, 6).toLowerCase();
      alpha.value = String(parseInt(k.v.substr(6, 2), 16));
    }
  }
  const timeAt = (x) => {
    const r = strip.getBoundingClientRect();
    return Math.min(1, Math.max(0, (x - r.left) / Math.max(1, r.width)));
  };
  function grab(e, i) {
    e.stopPropagation();
    e.preventDefault();
    chosen = i;
    draw();
    const held = keys[i];
    const move = (m) => { held.t = Math.round(timeAt(m.clientX) * 1000) / 1000; draw(); commit('drag'); };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      keys.sort((a, b) => a.t - b.t);
      chosen = keys.indexOf(held);
      draw();
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  }
  function drop(i) {
    keys.splice(i, 1);
    chosen = Math.min(chosen, keys.length - 1);
    draw();
    commit('delete');
  }
  strip.addEventListener('pointerdown', (e) => {
    if (keys.length >= MAX_KEYS) { note.textContent = 'at most ' + MAX_KEYS + ' keys'; return; }
    const t = Math.round(timeAt(e.clientX) * 1000) / 1000;
    const key = {t, v: colourAt(keys, t)};
    keys.push(key);
    keys.sort((a, b) => a.t - b.t);
    chosen = keys.indexOf(key);
    draw();
    commit('add');
  });
  const recolour = () => {
    const k = keys[chosen];
    if (!k) return;
    k.v = picker.value.substr(1).toUpperCase() + Number(alpha.value).toString(16).padStart(2, '0').toUpperCase();
    draw();
    commit('colour');
  };
  picker.addEventListener('input', recolour);
  alpha.addEventListener('input', recolour);
  remove.addEventListener('click', () => { if (keys[chosen]) drop(chosen); });

  // The row shows a text (typed, undone, reset, from the other set): the strip follows it.
  box.refresh = (value) => {
    const read = readKeys(value, 'color');
    note.textContent = read === null ? 'not keys: the text is off until it reads as TIME RRGGBBAA, ...' : '';
    keys = read || [];
    chosen = Math.min(chosen, keys.length - 1);
    draw();
  };
  box.refresh(text);
  return box;
}
