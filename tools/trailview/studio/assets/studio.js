// studio.js - the page: parameter controls, the flight, and a viewport that plays the
// draw lists the plug-in produced on the server.
//
// Every change sends the whole parameter set and the flight to /api/run; the server
// flies it from the start through the real plug-in and answers every frame's draws
// (position, size, angle, colour, shader). The viewport only draws them: it loops the
// flight in real time, with the textures the PNG renderer uses, fetched from the server.
'use strict';

const PT_STRING = 1, PT_INT = 2, PT_FLOAT = 3, PT_COLOR = 4;
const GROUPS = ['emission', 'life and size', 'look', 'motion', 'other'];
const RECORD_BYTES = 28;  // x y z size angle (float32), colour (uint32 ARGB), shader index (uint32)
const COLOURS = {path: 'rgb(255,217,51)', box: 'rgb(51,230,255)', extent: 'rgb(255,89,140)'};

const $ = (id) => document.getElementById(id);

const studio = {
  meta: null,
  sets: {A: {}, B: {}},
  editing: 'A',
  ab: false,
  flight: {},
  runs: {A: null, B: null},
  sched: {A: {busy: false, wanted: false, changedAt: 0}, B: {busy: false, wanted: false, changedAt: 0}},
  clock: {playing: true, ms: 0, last: 0},
  view: {name: 'iso', zoom: 1, panX: 0, panY: 0, follow: false, bg: '#171a1f'},
  overlays: {grid: true, path: false, box: false, extent: false},
  textures: new Map(),
  ignoredStamp: null,
  // Figures the browser test reads: change-to-picture delays, frame rate, paint time.
  stats: {delays: [], runsShown: 0, fps: 0, paintMs: 0, frameTimes: [], paints: 0},
};
window.studio = studio;

// ---- Talking to the server ----

async function api(path, body) {
  const init = body === undefined ? {} : {method: 'POST', headers: {'Content-Type': 'application/json'},
                                         body: JSON.stringify(body)};
  const res = await fetch(path, init);
  const type = res.headers.get('Content-Type') || '';
  const data = type.startsWith('application/json') ? await res.json() : await res.blob();
  if (!res.ok) throw new Error(data.error || ('HTTP ' + res.status));
  return {data, res};
}

function setStatus(text, error) {
  const s = $('status');
  s.textContent = text;
  s.classList.toggle('error', !!error);
}

// ---- Runs: every change flies the flight again; changes made meanwhile go in the next run ----

function requestRun(set) {
  const s = studio.sched[set];
  s.wanted = true;
  s.changedAt = performance.now();
  if (!s.busy) sendRun(set);
}

function requestAll() {
  requestRun('A');
  if (studio.ab) requestRun('B');
}

async function sendRun(set) {
  const s = studio.sched[set];
  s.busy = true;
  s.wanted = false;
  const changedAt = s.changedAt;
  const canvas = viewportCanvas(set);
  try {
    const {data} = await api('/api/run', {params: studio.sets[set], flight: studio.flight,
                                          width: canvas.width, height: canvas.height});
    const run = decodeRun(data, changedAt);
    await loadTextures(run);
    studio.runs[set] = run;
    clearBad(set);
    showRunFacts(set, run);
    if (!studio.clock.playing) paint();
  } catch (e) {
    markBad(set, e.message);
    setStatus((studio.ab ? set + ': ' : '') + e.message, true);
  }
  s.busy = false;
  if (s.wanted) sendRun(set);
}

function decodeRun(data, changedAt) {
  const text = atob(data.draws);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return {
    frames: data.frames, shaders: data.shaders, path: data.path, views: data.views, bounds: data.bounds,
    warnings: data.warnings, console: data.console, ringCapacity: data.ringCapacity, applied: data.applied,
    trailRemoved: data.trailRemoved, removedAt: data.removedAt,
    draws: new DataView(bytes.buffer), changedAt, shownAt: 0,
  };
}

// ---- Textures: the PNG renderer's own pictures, tinted here per colour ----

function textureKey(name) { return name === '' ? '(none)' : name; }

async function loadTextures(run) {
  await Promise.all(run.shaders.map(async (shader) => {
    const key = textureKey(shader.name);
    if (studio.textures.has(key)) return;
    const res = await fetch('/api/texture?name=' + encodeURIComponent(key));
    if (!res.ok) throw new Error('texture ' + key + ': HTTP ' + res.status);
    const image = await createImageBitmap(await res.blob());
    const c = document.createElement('canvas');
    c.width = image.width;
    c.height = image.height;
    const g = c.getContext('2d');
    g.drawImage(image, 0, 0);
    studio.textures.set(key, {canvas: c, pixels: g.getImageData(0, 0, c.width, c.height),
                              additive: res.headers.get('X-Additive') === '1', tints: new Map()});
  }));
  run.textures = run.shaders.map((s) => studio.textures.get(textureKey(s.name)));
}

// The texture multiplied by the colour. Added light scales with the colour, so additive
// textures keep one tint per hue and carry the brightness in the alpha.
function tinted(texture, argb) {
  let r = (argb >>> 16) & 255, g = (argb >>> 8) & 255, b = argb & 255, gain = 1;
  if (texture.additive) {
    const m = Math.max(r, g, b);
    if (m === 0) return null;
    gain = m / 255;
    r = Math.round(r * 255 / m);
    g = Math.round(g * 255 / m);
    b = Math.round(b * 255 / m);
  }
  const key = (r << 16) | (g << 8) | b;
  let canvas = texture.tints.get(key);
  if (!canvas) {
    const src = texture.pixels;
    const out = new ImageData(src.width, src.height);
    for (let i = 0; i < src.data.length; i += 4) {
      out.data[i] = src.data[i] * r / 255;
      out.data[i + 1] = src.data[i + 1] * g / 255;
      out.data[i + 2] = src.data[i + 2] * b / 255;
      out.data[i + 3] = src.data[i + 3];
    }
    canvas = document.createElement('canvas');
    canvas.width = src.width;
    canvas.height = src.height;
    canvas.getContext('2d').putImageData(out, 0, 0);
    if (texture.tints.size > 1024) texture.tints.clear();
    texture.tints.set(key, canvas);
  }
  return {canvas, gain};
}

// ---- The viewport ----

function viewportCanvas(set) { return $('vp-' + set).querySelector('canvas'); }

function frameIndexAt(run, ms) {
  const frames = run.frames;
  let lo = 0, hi = frames.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (frames[mid].t >= ms) hi = mid; else lo = mid + 1;
  }
  return lo;
}

function flightMs() { return Math.round(studio.flight.duration * 1000); }

// World to canvas: the server's view for this canvas size, then zoom and pan (about the
// flyer when following it).
function makeProjector(run, frame, canvas) {
  const v = run.views[studio.view.name];
  const z = studio.view.zoom;
  const cx = canvas.width / 2, cy = canvas.height / 2;
  const raw = (x, y, zz) => [v.origin[0] + x * v.ax[0] + y * v.ay[0] + zz * v.az[0],
                             v.origin[1] + x * v.ax[1] + y * v.ay[1] + zz * v.az[1]];
  const anchor = studio.view.follow ? raw(frame.flyer[0], frame.flyer[1], frame.flyer[2]) : [cx, cy];
  const ox = cx + studio.view.panX - anchor[0] * z, oy = cy + studio.view.panY - anchor[1] * z;
  const project = (x, y, zz) => {
    const p = raw(x, y, zz);
    return [p[0] * z + ox, p[1] * z + oy];
  };
  return {project, ppu: v.pixelsPerUnit * z, view: v};
}

function paintSet(set, ms) {
  const run = studio.runs[set];
  const canvas = viewportCanvas(set);
  const ctx = canvas.getContext('2d');
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'source-over';
  ctx.fillStyle = studio.view.bg;
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  if (!run || run.frames.length === 0) return;
  const index = frameIndexAt(run, ms);
  const frame = run.frames[index];
  const proj = makeProjector(run, frame, canvas);
  if (studio.overlays.grid) drawGrid(ctx, run, proj, canvas);
  const extent = drawSprites(ctx, run, frame, proj, canvas);
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'source-over';
  if (studio.overlays.path) drawPath(ctx, run, frame, proj);
  if (studio.overlays.box) drawBox(ctx, frame, proj);
  if (studio.overlays.extent && extent.x0 <= extent.x1) {
    ctx.strokeStyle = COLOURS.extent;
    ctx.strokeRect(extent.x0, extent.y0, extent.x1 - extent.x0, extent.y1 - extent.y0);
  }
  showFigures(set, run, frame, extent.world);
  if (!run.shownAt) {
    run.shownAt = performance.now();
    studio.stats.runsShown++;
    if (run.changedAt) studio.stats.delays.push(run.shownAt - run.changedAt);
  }
}

function drawSprites(ctx, run, frame, proj, canvas) {
  const d = run.draws;
  const screen = {x0: 1e30, y0: 1e30, x1: -1e30, y1: -1e30};
  const world = {min: [1e30, 1e30, 1e30], max: [-1e30, -1e30, -1e30]};
  for (let i = frame.first, end = frame.first + frame.count; i < end; ++i) {
    const o = i * RECORD_BYTES;
    const x = d.getFloat32(o, true), y = d.getFloat32(o + 4, true), z = d.getFloat32(o + 8, true);
    const size = Math.abs(d.getFloat32(o + 12, true)), angle = d.getFloat32(o + 16, true);
    const argb = d.getUint32(o + 20, true), texture = run.textures[d.getUint32(o + 24, true)];
    if (Number.isFinite(x + y + z + size)) {
      const h = size / 2, p = [x, y, z];
      for (let a = 0; a < 3; ++a) {
        world.min[a] = Math.min(world.min[a], p[a] - h);
        world.max[a] = Math.max(world.max[a], p[a] + h);
      }
    }
    const [cx, cy] = proj.project(x, y, z);
    const side = size * proj.ppu;
    if (!Number.isFinite(cx + cy + side + angle) || !texture) continue;
    const c = Math.cos(angle), s = Math.sin(angle);
    const reach = side / 2 * (Math.abs(c) + Math.abs(s));
    screen.x0 = Math.min(screen.x0, cx - reach);
    screen.y0 = Math.min(screen.y0, cy - reach);
    screen.x1 = Math.max(screen.x1, cx + reach);
    screen.y1 = Math.max(screen.y1, cy + reach);
    if (cx + reach < 0 || cy + reach < 0 || cx - reach > canvas.width || cy - reach > canvas.height) continue;
    const t = tinted(texture, argb);
    if (!t) continue;
    const alpha = ((argb >>> 24) / 255) * t.gain;
    if (alpha <= 0) continue;
    ctx.globalAlpha = Math.min(1, alpha);
    ctx.globalCompositeOperation = texture.additive ? 'lighter' : 'source-over';
    // The picture's y grows downward: a positive angle turns the sprite counter-clockwise on screen.
    ctx.setTransform(c, -s, s, c, cx, cy);
    ctx.drawImage(t.canvas, -side / 2, -side / 2, side, side);
  }
  screen.world = world.min[0] <= world.max[0] ? world : null;
  return screen;
}

function niceSpacing(raw) {
  const p = Math.pow(10, Math.floor(Math.log10(raw)));
  for (const m of [1, 2, 5, 10]) if (m * p >= raw) return m * p;
  return 10 * p;
}

function drawGrid(ctx, run, proj, canvas) {
  const spacing = niceSpacing(Math.max(canvas.width, canvas.height) / proj.ppu / 12);
  if (!Number.isFinite(spacing) || spacing <= 0) return;
  const b = run.bounds;
  ctx.strokeStyle = '#fff';
  ctx.lineWidth = 1;
  const line = (p, q, axis) => {
    ctx.globalAlpha = axis ? 0.16 : 0.07;
    ctx.beginPath();
    ctx.moveTo(p[0], p[1]);
    ctx.lineTo(q[0], q[1]);
    ctx.stroke();
  };
  // The two world axes the view shows; iso shows the ground under the flight.
  const axes = {top: [0, 2], side: [0, 1], front: [2, 1], iso: [0, 2]}[studio.view.name];
  let lo, hi;
  if (studio.view.name === 'iso') {
    lo = [b[0][axes[0]], b[0][axes[1]]];
    hi = [b[1][axes[0]], b[1][axes[1]]];
  } else {
    // Whatever the canvas shows of the plane, found by undoing the projection at its corners.
    const at = (u, v) => { const w = [0, 0, 0]; w[axes[0]] = u; w[axes[1]] = v; return proj.project(w[0], w[1], w[2]); };
    const o = at(0, 0), eu = at(1, 0), ev = at(0, 1);
    const m = [eu[0] - o[0], ev[0] - o[0], eu[1] - o[1], ev[1] - o[1]];
    const det = m[0] * m[3] - m[1] * m[2];
    if (Math.abs(det) < 1e-12) return;
    lo = [1e30, 1e30];
    hi = [-1e30, -1e30];
    for (const [sx, sy] of [[0, 0], [canvas.width, 0], [0, canvas.height], [canvas.width, canvas.height]]) {
      const dx = sx - o[0], dy = sy - o[1];
      const u = (m[3] * dx - m[1] * dy) / det, v = (-m[2] * dx + m[0] * dy) / det;
      lo = [Math.min(lo[0], u), Math.min(lo[1], v)];
      hi = [Math.max(hi[0], u), Math.max(hi[1], v)];
    }
  }
  const base = studio.view.name === 'iso' ? b[0][1] : 0;
  const point = (u, v) => { const w = [0, 0, 0]; w[axes[0]] = u; w[axes[1]] = v; if (studio.view.name === 'iso') w[1] = base; return proj.project(w[0], w[1], w[2]); };
  const u0 = Math.floor(lo[0] / spacing) * spacing, u1 = Math.ceil(hi[0] / spacing) * spacing;
  const v0 = Math.floor(lo[1] / spacing) * spacing, v1 = Math.ceil(hi[1] / spacing) * spacing;
  if ((u1 - u0) / spacing > 400 || (v1 - v0) / spacing > 400) return;
  for (let u = u0; u <= u1 + spacing / 2; u += spacing) line(point(u, v0), point(u, v1), Math.abs(u) < spacing / 2);
  for (let v = v0; v <= v1 + spacing / 2; v += spacing) line(point(u0, v), point(u1, v), Math.abs(v) < spacing / 2);
  ctx.globalAlpha = 1;
  ctx.fillStyle = '#99a';
  ctx.font = '11px monospace';
  ctx.fillText('grid ' + spacing, 6, canvas.height - 8);
}

function drawPath(ctx, run, frame, proj) {
  ctx.strokeStyle = ctx.fillStyle = COLOURS.path;
  ctx.beginPath();
  run.path.forEach((s, i) => {
    const p = proj.project(s[0], s[1], s[2]);
    if (i === 0 || s[3]) ctx.moveTo(p[0], p[1]); else ctx.lineTo(p[0], p[1]);
  });
  ctx.stroke();
  for (const at of [studio.flight.stopAt, studio.flight.teleportAt, studio.flight.removeAt]) {
    if (!(at >= 0) || at > studio.flight.duration || run.path.length === 0) continue;
    const s = run.path[Math.min(run.path.length - 1, Math.round(at / 0.02))];
    const p = proj.project(s[0], s[1], s[2]);
    ctx.beginPath();
    ctx.moveTo(p[0] - 5, p[1] - 5); ctx.lineTo(p[0] + 5, p[1] + 5);
    ctx.moveTo(p[0] + 5, p[1] - 5); ctx.lineTo(p[0] - 5, p[1] + 5);
    ctx.stroke();
  }
  const f = proj.project(frame.flyer[0], frame.flyer[1], frame.flyer[2]);
  if (frame.removed) ctx.strokeRect(f[0] - 3, f[1] - 3, 6, 6); else ctx.fillRect(f[0] - 3, f[1] - 3, 6, 6);
}

function drawBox(ctx, frame, proj) {
  if (!frame.box) return;
  const [c, e] = frame.box;
  if (e[0] < 0 || e[1] < 0 || e[2] < 0) return;  // an empty box: no sprites
  const corner = (i) => proj.project(c[0] + (i & 1 ? e[0] : -e[0]), c[1] + (i & 2 ? e[1] : -e[1]),
                                     c[2] + (i & 4 ? e[2] : -e[2]));
  ctx.strokeStyle = COLOURS.box;
  ctx.beginPath();
  for (let i = 0; i < 8; ++i)
    for (const bit of [1, 2, 4])
      if (!(i & bit)) {
        const p = corner(i), q = corner(i | bit);
        ctx.moveTo(p[0], p[1]);
        ctx.lineTo(q[0], q[1]);
      }
  ctx.stroke();
}

function fmt(v) { return Number.isFinite(v) ? (Math.abs(v) >= 100 ? v.toFixed(0) : v.toFixed(1)) : String(v); }

function showFigures(set, run, frame, world) {
  let text = 't=' + (frame.t / 1000).toFixed(2) + ' s  ' + frame.live + ' live  ring ' + run.ringCapacity;
  const several = studio.flight.trails > 1;
  if (frame.box && frame.box[1][0] >= 0)
    text += '  box' + (several ? ' (first trail)' : '') + ' \u00b1' + frame.box[1].map(fmt).join(' ');
  else if (!frame.box)
    text += '  trail gone';
  if (world)
    text += '  sprites' + (several ? ' (all trails)' : '') + ' \u00b1' +
            [0, 1, 2].map((a) => fmt((world.max[a] - world.min[a]) / 2)).join(' ');
  $('vp-' + set).querySelector('.figures').textContent = text;
  if (set === 'A') {
    $('scrub').max = String(run.frames.length - 1);
    $('scrub').value = String(frameIndexAt(run, studio.clock.ms));
    $('time').textContent = (frame.t / 1000).toFixed(3) + ' s / ' + (flightMs() / 1000).toFixed(3) + ' s';
  }
}

function showRunFacts(set, run) {
  if (set !== studio.editing) return;
  document.querySelectorAll('.warn').forEach((w) => { w.textContent = ''; });
  const list = $('warnings');
  list.textContent = '';
  for (const w of run.warnings) {
    const beside = document.querySelector('.warn[data-for="' + CSS.escape(w.param) + '"]');
    if (beside) beside.textContent = (beside.textContent ? beside.textContent + ' ' : '') + '\u26a0 ' + w.message;
    else {
      const line = document.createElement('div');
      line.textContent = w.param + ': ' + w.message;
      list.appendChild(line);
    }
  }
  $('console').textContent = run.console;
  setStatus(run.frames.length + ' frames, ' + (run.draws.byteLength / RECORD_BYTES) + ' draws' +
            (run.trailRemoved ? ', trail removed at ' + (run.removedAt / 1000).toFixed(2) + ' s' : ''));
}

function markBad(set, message) {
  if (set !== studio.editing) return;
  const m = /parameter '([^']+)'/.exec(message) || /^(flight\.\w+)/.exec(message);
  if (!m) return;
  const w = document.querySelector('.warn[data-for="' + CSS.escape(m[1]) + '"]');
  if (w) {
    w.textContent = '\u2716 ' + message;
    w.closest('.row').classList.add('bad');
  }
}

function clearBad(set) {
  if (set !== studio.editing) return;
  document.querySelectorAll('.row.bad').forEach((r) => r.classList.remove('bad'));
}

// ---- The clock: real time, looping over the flight ----

function paint() {
  const t0 = performance.now();
  paintSet('A', studio.clock.ms);
  if (studio.ab) paintSet('B', studio.clock.ms);
  const st = studio.stats;
  st.paintMs = performance.now() - t0;
  st.paints++;
}

function tick(now) {
  const c = studio.clock;
  if (c.playing && c.last) {
    c.ms += now - c.last;
    const total = flightMs();
    if (total > 0 && c.ms > total) c.ms %= total;
  }
  c.last = now;
  if (c.playing) {
    paint();
    const times = studio.stats.frameTimes;
    times.push(now);
    while (times.length && times[0] < now - 1000) times.shift();
    studio.stats.fps = times.length;
    $('fps').textContent = studio.stats.fps + ' fps, ' + studio.stats.paintMs.toFixed(1) + ' ms a frame';
  }
  requestAnimationFrame(tick);
}

function setPlaying(on) {
  studio.clock.playing = on;
  studio.clock.last = 0;
  studio.stats.frameTimes = [];
  $('play').textContent = on ? 'pause' : 'play';
  if (!on) paint();
}

function stepFrames(delta) {
  const run = studio.runs.A;
  if (!run) return;
  setPlaying(false);
  const n = run.frames.length;
  const i = (frameIndexAt(run, studio.clock.ms) + delta + n) % n;
  studio.clock.ms = run.frames[i].t;
  paint();
}

// ---- Controls ----

function kindOf(type) {
  return {[PT_STRING]: 'text', [PT_INT]: 'int', [PT_FLOAT]: 'float', [PT_COLOR]: 'color'}[type] || 'text';
}

function buildParams() {
  const holder = $('params');
  holder.textContent = '';
  const groups = {};
  for (const g of GROUPS) {
    const fs = document.createElement('fieldset');
    fs.className = 'group';
    fs.dataset.group = g;
    const legend = document.createElement('legend');
    legend.textContent = g;
    fs.appendChild(legend);
    groups[g] = fs;
  }
  for (const p of studio.meta.params) {
    const g = groups[p.info.group] || groups.other;
    g.appendChild(paramRow(p));
  }
  for (const g of GROUPS) if (groups[g].children.length > 1) holder.appendChild(groups[g]);
  for (const name of studio.meta.shaderNames) {
    const o = document.createElement('option');
    o.value = name;
    $('shader-names').appendChild(o);
  }
}

function el(tag, props) { return Object.assign(document.createElement(tag), props || {}); }

function paramRow(p) {
  const row = el('div', {className: 'row'});
  row.dataset.param = p.name;
  const id = 'p-' + p.name;
  row.appendChild(el('label', {htmlFor: id, textContent: p.name, title: 'default ' + p.default}));
  const kind = kindOf(p.type);
  const change = (text) => { studio.sets[studio.editing][p.name] = text; requestRun(studio.editing); };
  if (kind === 'int' || kind === 'float') {
    const info = p.info;
    const number = el('input', {id, type: 'number', step: kind === 'int' ? '1' : 'any'});
    const slider = el('input', {type: 'range', min: String(info.low ?? 0), max: String(info.high ?? 100),
                                step: String(info.step || (kind === 'int' ? 1 : 0.01))});
    slider.setAttribute('aria-label', p.name);
    slider.dataset.param = p.name;
    number.addEventListener('input', () => { if (number.value !== '') { slider.value = number.value; change(number.value); } });
    slider.addEventListener('input', () => { number.value = slider.value; change(slider.value); });
    row.append(number, slider);
    row.setValue = (text) => { number.value = String(Number(text)); slider.value = number.value; };
  } else if (kind === 'color') {
    const box = el('div', {className: 'colour'});
    const picker = el('input', {id, type: 'color'});
    const alpha = el('input', {type: 'number', min: '0', max: '255', step: '1', title: 'alpha 0 to 255'});
    const alphaSlider = el('input', {type: 'range', min: '0', max: '255', step: '1'});
    alphaSlider.setAttribute('aria-label', p.name + ' alpha');
    const send = () => {
      const h = picker.value;
      const rgb = [1, 3, 5].map((i) => parseInt(h.substr(i, 2), 16));
      change([alpha.value || '0', ...rgb].join(' '));
    };
    picker.addEventListener('input', send);
    alpha.addEventListener('input', () => { alphaSlider.value = alpha.value; send(); });
    alphaSlider.addEventListener('input', () => { alpha.value = alphaSlider.value; send(); });
    box.append(picker, el('span', {className: 'unit', textContent: 'alpha'}), alpha, alphaSlider);
    row.append(box);
    row.setValue = (text) => {
      const [a, r, g, b] = text.trim().split(/\s+/).map(Number);
      picker.value = '#' + [r, g, b].map((v) => (v | 0).toString(16).padStart(2, '0')).join('');
      alpha.value = String(a);
      alphaSlider.value = String(a);
    };
  } else {
    const input = el('input', {id, type: 'text', maxLength: 63, className: 'wide'});
    if (p.name.toLowerCase() === 'shader') input.setAttribute('list', 'shader-names');
    input.addEventListener('input', () => change(input.value));
    row.appendChild(input);
    row.setValue = (text) => { input.value = text; };
  }
  row.appendChild(el('span', {className: 'unit', textContent: p.info.unit}));
  if (p.info.meaning) row.appendChild(el('div', {className: 'meaning', textContent: p.info.meaning}));
  const warn = el('span', {className: 'warn'});
  warn.dataset.for = p.name;
  row.appendChild(warn);
  return row;
}

function showSet(set) {
  for (const row of document.querySelectorAll('#params .row')) {
    const value = studio.sets[set][row.dataset.param];
    if (value !== undefined) row.setValue(value);
  }
  if (studio.runs[set]) showRunFacts(set, studio.runs[set]);
}

const FLIGHT_FIELDS = ['speed', 'duration', 'step', 'trails', 'seed', 'stopAt', 'teleportAt', 'removeAt'];

function buildFlight() {
  for (const p of studio.meta.paths) $('f-path').appendChild(el('option', {value: p, textContent: p}));
  const f = studio.flight;
  $('f-path').value = f.path;
  $('f-path').addEventListener('change', () => { f.path = $('f-path').value; requestAll(); });
  for (const key of FLIGHT_FIELDS) {
    const input = $('f-' + key);
    const never = key.endsWith('At');
    input.value = never && f[key] < 0 ? '' : String(f[key]);
    input.addEventListener('input', () => {
      if (input.value === '' && !never) return;
      f[key] = input.value === '' ? -1 : Number(input.value);
      requestAll();
    });
  }
}

function bindViewport() {
  $('play').addEventListener('click', () => setPlaying(!studio.clock.playing));
  $('step').addEventListener('click', () => stepFrames(1));
  $('step-back').addEventListener('click', () => stepFrames(-1));
  $('scrub').addEventListener('input', () => {
    const run = studio.runs.A;
    if (!run) return;
    setPlaying(false);
    studio.clock.ms = run.frames[Math.min(run.frames.length - 1, Number($('scrub').value))].t;
    paint();
  });
  $('view').addEventListener('change', () => { studio.view.name = $('view').value; fit(); });
  $('zoom-in').addEventListener('click', () => zoomBy(1.25));
  $('zoom-out').addEventListener('click', () => zoomBy(0.8));
  $('fit').addEventListener('click', fit);
  $('follow').addEventListener('change', () => { studio.view.follow = $('follow').checked; studio.view.panX = studio.view.panY = 0; repaint(); });
  $('background').addEventListener('input', () => { studio.view.bg = $('background').value; repaint(); });
  for (const o of ['grid', 'path', 'box', 'extent'])
    $('ov-' + o).addEventListener('change', () => { studio.overlays[o] = $('ov-' + o).checked; repaint(); });
  for (const set of ['A', 'B']) {
    const canvas = viewportCanvas(set);
    canvas.addEventListener('wheel', (e) => { e.preventDefault(); zoomBy(Math.pow(1.1, -e.deltaY / 100)); });
    let drag = null;
    canvas.addEventListener('pointerdown', (e) => { drag = [e.clientX, e.clientY]; canvas.setPointerCapture(e.pointerId); });
    canvas.addEventListener('pointermove', (e) => {
      if (!drag) return;
      studio.view.panX += e.clientX - drag[0];
      studio.view.panY += e.clientY - drag[1];
      drag = [e.clientX, e.clientY];
      repaint();
    });
    canvas.addEventListener('pointerup', () => { drag = null; });
  }
  document.addEventListener('keydown', (e) => {
    if (e.key === ' ' && !(e.target instanceof HTMLInputElement)) { e.preventDefault(); setPlaying(!studio.clock.playing); }
  });
  $('export-png').addEventListener('click', exportPng);
  $('export-anim').addEventListener('click', exportAnimation);
}

function zoomBy(f) {
  studio.view.zoom = Math.min(64, Math.max(1 / 16, studio.view.zoom * f));
  studio.view.panX *= f;
  studio.view.panY *= f;
  repaint();
}

function fit() {
  studio.view.zoom = 1;
  studio.view.panX = studio.view.panY = 0;
  repaint();
}

function repaint() { if (!studio.clock.playing) paint(); }

function bindAb() {
  $('ab').addEventListener('change', () => {
    studio.ab = $('ab').checked;
    $('vp-B').hidden = !studio.ab;
    $('ab-edit').hidden = !studio.ab;
    // Two viewports side by side at a smaller size; the server frames each run for its canvas.
    const [w, h] = studio.ab ? [448, 336] : [640, 480];
    for (const set of ['A', 'B']) {
      const c = viewportCanvas(set);
      c.width = w;
      c.height = h;
    }
    if (!studio.ab) selectEditing('A');
    requestAll();
  });
  for (const radio of document.querySelectorAll('input[name=edit]'))
    radio.addEventListener('change', () => { if (radio.checked) selectEditing(radio.value); });
  $('copy-to-b').addEventListener('click', () => {
    studio.sets.B = Object.assign({}, studio.sets.A);
    if (studio.editing === 'B') showSet('B');
    requestRun('B');
  });
}

function selectEditing(set) {
  studio.editing = set;
  for (const radio of document.querySelectorAll('input[name=edit]')) radio.checked = radio.value === set;
  $('save').textContent = studio.ab ? 'Save ' + set : 'Save';
  showSet(set);
}

// ---- The file: save, and an offer to reload when it changes on disk ----

function bindFile() {
  $('file').textContent = studio.meta.file || '(no file: Save is off)';
  $('save').disabled = !studio.meta.canSave;
  $('save').addEventListener('click', async () => {
    try {
      const {data} = await api('/api/save', {params: studio.sets[studio.editing], backup: $('backup').checked});
      studio.ignoredStamp = null;
      setStatus('saved ' + data.saved + (data.backup ? ' (backup ' + data.backup + ')' : ''));
    } catch (e) {
      setStatus('save: ' + e.message, true);
    }
  });
  $('reload').addEventListener('click', async () => {
    $('reload-banner').hidden = true;
    try {
      const {data} = await api('/api/reload', {});
      studio.sets.A = data.values;
      selectEditing(studio.editing);
      requestRun('A');
      setStatus('reloaded ' + studio.meta.file);
    } catch (e) {
      setStatus('reload: ' + e.message, true);
    }
  });
  $('reload-ignore').addEventListener('click', () => { $('reload-banner').hidden = true; });
  if (studio.meta.canSave) setInterval(watchFile, 1000);
}

async function watchFile() {
  try {
    const {data} = await api('/api/stamp');
    const key = JSON.stringify(data.stamp);
    if (data.changed && studio.ignoredStamp !== key) {
      studio.ignoredStamp = key;
      $('reload-banner').hidden = false;
    }
  } catch (e) {
    setStatus('the studio is not answering: ' + e.message, true);
  }
}

// ---- Export ----

function download(blob, name) {
  const a = el('a', {href: URL.createObjectURL(blob), download: name});
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function stem() {
  const f = studio.meta.file || 'trail';
  return f.replace(/^.*\//, '').replace(/\.[^.]*$/, '') || 'trail';
}

function exportPng() {
  const t = (studio.clock.ms / 1000).toFixed(2);
  viewportCanvas(studio.editing).toBlob((blob) => download(blob, stem() + '-' + t + 's.png'), 'image/png');
}

async function exportAnimation() {
  const canvas = viewportCanvas(studio.editing);
  setStatus('rendering the flight...');
  try {
    const {data, res} = await api('/api/export/animation', {params: studio.sets[studio.editing], flight: studio.flight,
                                                            width: canvas.width, height: canvas.height,
                                                            view: studio.view.name});
    const type = res.headers.get('Content-Type') || '';
    download(data, stem() + (type.includes('webp') ? '.webp' : '.bin'));
    setStatus('exported the flight');
  } catch (e) {
    setStatus('export: ' + e.message, true);
  }
}

// ---- Start ----

async function start() {
  const {data} = await api('/api/state');
  studio.meta = data;
  for (const p of data.params) studio.sets.A[p.name] = p.value;
  studio.sets.B = Object.assign({}, studio.sets.A);
  studio.flight = Object.assign({}, data.flight);
  // Where trailview's picture options put the camera (--view, --zoom, --follow, --background).
  Object.assign(studio.view, {name: data.view.name, zoom: data.view.zoom, follow: data.view.follow,
                              bg: data.view.background});
  $('view').value = data.view.name;
  $('follow').checked = data.view.follow;
  $('background').value = data.view.background;
  buildParams();
  buildFlight();
  bindViewport();
  bindAb();
  bindFile();
  showSet('A');
  requestRun('A');
  requestAnimationFrame(tick);
}

start().catch((e) => setStatus('the studio could not start: ' + e.message, true));
