// curve_editor.js - the small graph of size_over_life: a sprite's life from birth (left)
// to expiry (right) against the factor its size is multiplied by, the keys as points.
// A click on the graph adds a key there, a point drags anywhere on it, a double click
// takes it away. Every edit writes the text back through the row's own change, so
// undo, reset and A/B hold it.
import {el} from './dom.js';
import {MAX_KEYS, factorAt, readKeys, writeKeys} from './keys.js';

const SVG = 'http://www.w3.org/2000/svg';
const W = 240, H = 80;
const svg = (tag, attrs) => {
  const e = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, String(v));
  return e;
};

export function curveEditor(name, text, send) {
  const box = el('div', {className: 'key-editor curve'});
  box.dataset.for = name;
  const graph = svg('svg', {viewBox: `0 0 ${W} ${H}`, width: W, height: H, class: 'graph'});
  const tip = svg('title');
  tip.textContent = 'size factor over a sprite\'s life, birth at the left, expiry at the right: click to add a key, ' +
                    'drag a key to move it, double-click to delete it';
  graph.appendChild(tip);
  const note = el('span', {className: 'unit'});
  box.append(graph, note);
  let keys = [], top = 2;

  const commit = (how) => send(writeKeys(keys, 'size'), how);
  const x = (t) => t * W, y = (v) => H - (v / top) * H;
  const at = (e) => {
    const r = graph.getBoundingClientRect();
    const t = Math.min(1, Math.max(0, (e.clientX - r.left) / Math.max(1, r.width)));
    const v = Math.min(1000, Math.max(0, (1 - (e.clientY - r.top) / Math.max(1, r.height)) * top));
    return {t: Math.round(t * 1000) / 1000, v: Math.round(v * 100) / 100};
  };
  const one = svg('line', {x1: 0, x2: W, class: 'one'});
  const line = svg('polyline', {class: 'line'});
  const dots = svg('g');
  graph.append(one, line, dots);
  // The points stay the same elements while the keys keep their number, so that the
  // two clicks of a double click land on one point.
  function draw(rescale) {
    if (rescale) top = Math.max(2, ...keys.map((k) => k.v * 1.25));
    one.setAttribute('y1', String(y(1)));
    one.setAttribute('y2', String(y(1)));
    line.setAttribute('points', [...Array(41).keys()].map((i) => x(i / 40) + ',' + y(factorAt(keys, i / 40))).join(' '));
    while (dots.children.length > keys.length) dots.lastChild.remove();
    while (dots.children.length < keys.length) {
      const dot = svg('circle', {r: 5, class: 'key'});
      dot.dataset.key = String(dots.children.length);
      dot.appendChild(svg('title'));
      dot.addEventListener('pointerdown', (e) => grab(e, keys[Number(dot.dataset.key)]));
      dot.addEventListener('dblclick', (e) => {
        e.stopPropagation();
        keys.splice(Number(dot.dataset.key), 1);
        draw(true);
        commit('delete');
      });
      dots.appendChild(dot);
    }
    keys.forEach((k, i) => {
      const dot = dots.children[i];
      dot.setAttribute('cx', String(x(k.t)));
      dot.setAttribute('cy', String(y(k.v)));
      dot.firstChild.textContent = 'key ' + i + ': time ' + k.t + ', factor ' + k.v;
    });
  }
  function grab(e, held) {
    e.stopPropagation();
    e.preventDefault();
    const move = (m) => { Object.assign(held, at(m)); keys.sort((a, b) => a.t - b.t); draw(false); commit('drag'); };
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      draw(true);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  }
  graph.addEventListener('pointerdown', (e) => {
    if (keys.length >= MAX_KEYS) { note.textContent = 'at most ' + MAX_KEYS + ' keys'; return; }
    keys.push(at(e));
    keys.sort((a, b) => a.t - b.t);
    draw(true);
    commit('add');
  });

  box.refresh = (value) => {
    const read = readKeys(value, 'size');
    note.textContent = read === null ? 'not keys: the text is off until it reads as TIME FACTOR, ...' : '';
    keys = read || [];
    draw(true);
  };
  box.refresh(text);
  return box;
}
