// viewport.js - the canvases that play a run's draw lists in real time.
//
// A run is every frame's draws as the plug-in made them on the server; the viewport
// only draws them, looping the flight in real time, with the textures the PNG renderer
// uses (fetched from the server and tinted here). It keeps what is on screen: the runs
// of A and B, the background, the overlays and the clock; the camera is camera.js's.
import {fetchTexture, RECORD_BYTES} from './api.js';
import {camera, fitTo, projector, zoomAbout} from './camera.js';
import {$} from './dom.js';

const COLOURS = {path: 'rgb(255,217,51)', box: 'rgb(51,230,255)', extent: 'rgb(255,89,140)'};

export const runs = {A: null, B: null};
export const view = {bg: '#171a1f'};
export const overlays = {grid: true, path: false, box: false, extent: false};
// speed: flight seconds per second of real time; loop: start again at the end, or stop there.
const clock = {playing: true, ms: 0, last: 0, speed: 1, loop: true};
const textures = new Map();
let two = false;  // A and B side by side
let gridSteps = [];  // the grid spacings the server's NiceStep makes, increasing
// Figures the browser test reads: change-to-picture delays, frame rate, paint time.
export const stats = {delays: [], runsShown: 0, fps: 0, paintMs: 0, frameTimes: [], paints: 0, drawn: {}, keys: 0,
                      fileChecks: 0};

export function currentMs() { return clock.ms; }
export function loopMs() { return flightMs(); }

// A run to show for a set; its textures are loaded first (loadTextures).
export function show(set, run) {
  runs[set] = run;
  if (!camera.fitted || camera.fitEveryChange) fitTo(shownRuns());
  repaint();
}

function shownRuns() { return two ? [runs.A, runs.B] : [runs.A]; }

// One viewport, or A and B: side by side when each can be MIN_SIDE_BY_SIDE wide, else one above the other.
export function showTwo(on) {
  two = on;
  $('vp-B').hidden = !on;
  layout();
  fit();
}

const MIN_SIDE_BY_SIDE = 320;
// In a narrow window the stage stays on screen above the controls: the canvases take at
// most this share of the window's height, leaving the rest to the controls.
const NARROW_SHARE = 0.38;
const narrowWindow = window.matchMedia('(max-width: 1100px)');

// The canvases take the room the stage has: its width, and the window's height below them
// (a share of it in a narrow window).
export function layout() {
  const holder = $('viewports');
  const width = holder.clientWidth;
  if (width <= 0) return;
  // What stays on top of the controls in a narrow window: a field scrolled to shows below it.
  const header = document.querySelector('header').offsetHeight;
  const stuck = narrowWindow.matches ? header + document.querySelector('.stage').offsetHeight + 8 : 0;
  setVar('--head', header + 'px');
  setVar('--stuck', stuck + 'px');
  const beside = two && (width - 8) / 2 >= MIN_SIDE_BY_SIDE;
  const w = Math.max(160, Math.floor(beside ? (width - 8) / 2 : width) - 2);
  const room = narrowWindow.matches ? window.innerHeight * NARROW_SHARE
                                    : window.innerHeight - holder.getBoundingClientRect().top - 120;
  const high = Math.max(160, Math.floor(two && !beside ? room / 2 - 30 : room));
  const h = Math.max(120, Math.min(Math.round(w * 0.75), high));
  holder.classList.toggle('beside', beside);
  let changed = false;
  for (const set of ['A', 'B']) {
    const c = canvasFor(set);
    if (c.width !== w || c.height !== h) {
      c.width = w;
      c.height = h;
      changed = true;
    }
  }
  if (changed) paint();
}

function setVar(name, value) {
  const style = document.documentElement.style;
  if (style.getPropertyValue(name) !== value) style.setProperty(name, value);
}

// Where trailview's picture options put the camera (--view, --zoom, --follow, --background),
// and the grid's spacings.
export function startView(start, steps) {
  gridSteps = steps;
  Object.assign(camera, {name: start.name, zoom: start.zoom, follow: start.follow});
  view.bg = start.background;
  $('view').value = start.name;
  $('follow').checked = start.follow;
  $('background').value = start.background;
  takePageSettings(start.page || {});
}

// What the page itself shows the flight with, saved beside the file with the flight and
// the camera (NAME.trail.view): the overlays, the playback speed and loop, and the fit.
export function pageSettings() {
  return {overlays: Object.assign({}, overlays), playback: clock.speed, loop: clock.loop,
          fitEveryChange: camera.fitEveryChange};
}

function takePageSettings(page) {
  for (const o of Object.keys(overlays))
    if (page.overlays && typeof page.overlays[o] === 'boolean') $('ov-' + o).checked = overlays[o] = page.overlays[o];
  if ([...$('speed').options].some((option) => Number(option.value) === page.playback)) {
    clock.speed = page.playback;
    $('speed').value = String(page.playback);
  }
  if (typeof page.loop === 'boolean') $('loop').checked = clock.loop = page.loop;
  if (typeof page.fitEveryChange === 'boolean') $('fit-always').checked = camera.fitEveryChange = page.fitEveryChange;
}

// ---- Textures: the PNG renderer's own pictures, tinted here per colour ----

function textureKey(name) { return name === '' ? '(none)' : name; }

export async function loadTextures(run) {
  await Promise.all(run.shaders.map(async (shader) => {
    const key = textureKey(shader.name);
    if (textures.has(key)) return;
    const {image, additive} = await fetchTexture(key);
    const c = document.createElement('canvas');
    c.width = image.width;
    c.height = image.height;
    const g = c.getContext('2d');
    g.drawImage(image, 0, 0);
    textures.set(key, {canvas: c, pixels: g.getImageData(0, 0, c.width, c.height), additive, tints: new Map(),
                       standIn: !!shader.standIn});
  }));
  run.textures = run.shaders.map((s) => textures.get(textureKey(s.name)));
}

// The texture multiplied by the colour. Added light scales with the colour, so additive
// textures keep one tint per hue and carry the brightness in the alpha. The checker that
// stands for a missing texture is never tinted: it stays magenta whatever the colour.
function tinted(texture, argb) {
  if (texture.standIn) return {canvas: texture.canvas, gain: 1};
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

export function canvasFor(set) { return $('vp-' + set).querySelector('canvas'); }

function frameIndexAt(run, ms) {
  const frames = run.frames;
  let lo = 0, hi = frames.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (frames[mid].t >= ms) hi = mid; else lo = mid + 1;
  }
  return lo;
}

// The loop's length: the flight of the run on screen (A's; both sets fly the same flight).
function flightMs() { return runs.A ? Math.round(runs.A.flight.duration * 1000) : 0; }

// What the test reads: where a world point is drawn on a set's canvas at the moment on screen.
export function projectNow(set, p) {
  const run = runs[set];
  if (!run || run.frames.length === 0) return null;
  return projector(run, run.frames[frameIndexAt(run, clock.ms)], canvasFor(set)).project(p[0], p[1], p[2]);
}

function paintSet(set, ms) {
  const run = runs[set];
  const canvas = canvasFor(set);
  const ctx = canvas.getContext('2d');
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'source-over';
  ctx.fillStyle = view.bg;
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  if (!run || run.frames.length === 0) return;
  const index = frameIndexAt(run, ms);
  const frame = run.frames[index];
  const proj = projector(run, frame, canvas);
  if (overlays.grid) drawGrid(ctx, run, proj, canvas);
  const extent = drawSprites(ctx, run, frame, proj, canvas);
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'source-over';
  if (overlays.path) drawPath(ctx, run, frame, proj);
  if (overlays.box) drawBox(ctx, frame, proj);
  if (overlays.extent && extent.x0 <= extent.x1) {
    ctx.strokeStyle = COLOURS.extent;
    ctx.strokeRect(extent.x0, extent.y0, extent.x1 - extent.x0, extent.y1 - extent.y0);
  }
  stats.drawn[set] = extent.x0 <= extent.x1 ? [extent.x0, extent.y0, extent.x1, extent.y1] : null;
  showFigures(set, run, frame, extent.world);
  if (!run.shownAt) {
    run.shownAt = performance.now();
    stats.runsShown++;
    if (run.changedAt) stats.delays.push(run.shownAt - run.changedAt);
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

// The grid's spacing: the first of the server's 1-2-5 steps at or above raw (none past the last).
function gridStep(raw) { return gridSteps.find((s) => s >= raw); }

function drawGrid(ctx, run, proj, canvas) {
  const spacing = gridStep(Math.max(canvas.width, canvas.height) / proj.ppu / 12);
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
  const axes = {top: [0, 2], side: [0, 1], front: [2, 1], iso: [0, 2]}[camera.name];
  let lo, hi;
  if (camera.name === 'iso') {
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
  const base = camera.name === 'iso' ? b[0][1] : 0;
  const point = (u, v) => { const w = [0, 0, 0]; w[axes[0]] = u; w[axes[1]] = v; if (camera.name === 'iso') w[1] = base; return proj.project(w[0], w[1], w[2]); };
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
  for (const at of [run.flight.stopAt, run.flight.teleportAt, run.flight.removeAt]) {
    if (!(at >= 0) || at > run.flight.duration || run.path.length === 0) continue;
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

// The plug-in's own time, in microseconds as the server measured it in its run.
function micro(ms) {
  const us = ms * 1000;
  return (us < 10 ? us.toFixed(1) : String(Math.round(us))) + ' \u00b5s';
}

function meanCost(run) {
  if (!run.meanCost) {
    const sum = [0, 0];
    for (const f of run.frames) if (f.cost) { sum[0] += f.cost[0]; sum[1] += f.cost[1]; }
    run.meanCost = sum.map((s) => s / Math.max(1, run.frames.length));
  }
  return run.meanCost;
}

function showFigures(set, run, frame, world) {
  let text = 't=' + (frame.t / 1000).toFixed(2) + ' s  ' + frame.live + ' live  ring ' + run.ringCapacity;
  const several = run.flight.trails > 1;
  if (frame.box && frame.box[1][0] >= 0)
    text += '  box' + (several ? ' (first trail)' : '') + ' \u00b1' + frame.box[1].map(fmt).join(' ');
  else if (!frame.box)
    text += '  trail gone';
  if (world)
    text += '  sprites' + (several ? ' (all trails)' : '') + ' \u00b1' +
            [0, 1, 2].map((a) => fmt((world.max[a] - world.min[a]) / 2)).join(' ');
  if (frame.cost) text += '  module ' + micro(frame.cost[0]) + ' update + ' + micro(frame.cost[1]) + ' render' +
                         ' (mean ' + micro(meanCost(run)[0]) + ' + ' + micro(meanCost(run)[1]) + ')';
  $('vp-' + set).querySelector('.figures').textContent = text;
  if (set === 'A') {
    $('scrub').max = String(run.frames.length - 1);
    $('scrub').value = String(frameIndexAt(run, clock.ms));
    $('time').textContent = (frame.t / 1000).toFixed(3) + ' s / ' + (flightMs() / 1000).toFixed(3) + ' s';
  }
}

// ---- The clock: real time, looping over the flight ----

export function paint() {
  const t0 = performance.now();
  paintSet('A', clock.ms);
  if (two) paintSet('B', clock.ms);
  const st = stats;
  st.paintMs = performance.now() - t0;
  st.paints++;
}

function tick(now) {
  const c = clock;
  if (c.playing && c.last) {
    c.ms += (now - c.last) * c.speed;
    const total = flightMs();
    if (total > 0 && c.ms > total) {
      if (c.loop) {
        c.ms %= total;
      } else {
        c.ms = total;
        setPlaying(false);
      }
    }
  }
  c.last = now;
  if (c.playing) {
    paint();
    const times = stats.frameTimes;
    times.push(now);
    while (times.length && times[0] < now - 1000) times.shift();
    stats.fps = times.length;
    $('fps').textContent = stats.fps + ' fps, ' + stats.paintMs.toFixed(1) + ' ms a frame';
  }
  // What stands above the canvases (a banner, a toolbar that wraps) moves them without a resize.
  layout();
  requestAnimationFrame(tick);
}

export function setPlaying(on) {
  clock.playing = on;
  clock.last = 0;
  stats.frameTimes = [];
  $('play').textContent = on ? 'pause' : 'play';
  if (!on) paint();
}

export function isPlaying() { return clock.playing; }

// A frame by its index; a negative index counts from the end.
export function toFrame(index) {
  const run = runs.A;
  if (!run) return;
  setPlaying(false);
  const n = run.frames.length;
  clock.ms = run.frames[((index % n) + n) % n].t;
  paint();
}

export function stepFrames(delta) {
  const run = runs.A;
  if (!run) return;
  setPlaying(false);
  const n = run.frames.length;
  const i = (frameIndexAt(run, clock.ms) + delta + n) % n;
  clock.ms = run.frames[i].t;
  paint();
}

export function zoomBy(f) {
  zoomAbout(f, 0, 0);
  repaint();
}

export function fit() {
  fitTo(shownRuns());
  camera.zoom = 1;
  repaint();
}

export function repaint() { if (!clock.playing) paint(); }

export function bindViewport() {
  $('play').addEventListener('click', () => {
    // Play at the end of a flight that does not loop starts it again.
    if (!clock.playing && !clock.loop && clock.ms >= flightMs()) clock.ms = 0;
    setPlaying(!clock.playing);
  });
  $('speed').addEventListener('change', () => { clock.speed = Number($('speed').value); });
  $('loop').addEventListener('change', () => { clock.loop = $('loop').checked; });
  $('step').addEventListener('click', () => stepFrames(1));
  $('step-back').addEventListener('click', () => stepFrames(-1));
  // The slider's value is read before pausing: pausing repaints, and a repaint sets the slider to the clock.
  $('scrub').addEventListener('input', () => {
    const run = runs.A;
    if (!run) return;
    const index = Math.min(run.frames.length - 1, Number($('scrub').value));
    clock.ms = run.frames[index].t;
    setPlaying(false);
  });
  $('view').addEventListener('change', () => { camera.name = $('view').value; fit(); });
  $('zoom-in').addEventListener('click', () => zoomBy(1.25));
  $('zoom-out').addEventListener('click', () => zoomBy(0.8));
  $('fit').addEventListener('click', fit);
  $('follow').addEventListener('change', () => {
    camera.follow = $('follow').checked;
    camera.panX = camera.panY = 0;
    repaint();
  });
  $('fit-always').addEventListener('change', () => {
    camera.fitEveryChange = $('fit-always').checked;
    if (camera.fitEveryChange) fit();
  });
  $('background').addEventListener('input', () => { view.bg = $('background').value; repaint(); });
  for (const o of ['grid', 'path', 'box', 'extent'])
    $('ov-' + o).addEventListener('change', () => { overlays[o] = $('ov-' + o).checked; repaint(); });
  for (const set of ['A', 'B']) {
    const canvas = canvasFor(set);
    // The wheel zooms toward the cursor: the world point under it stays under it.
    canvas.addEventListener('wheel', (e) => {
      e.preventDefault();
      zoomAbout(Math.pow(1.1, -e.deltaY / 100), e.offsetX - canvas.width / 2, e.offsetY - canvas.height / 2);
      repaint();
    });
    let drag = null;
    canvas.addEventListener('pointerdown', (e) => { drag = [e.clientX, e.clientY]; canvas.setPointerCapture(e.pointerId); });
    canvas.addEventListener('pointermove', (e) => {
      if (!drag) return;
      camera.panX += e.clientX - drag[0];
      camera.panY += e.clientY - drag[1];
      drag = [e.clientX, e.clientY];
      repaint();
    });
    canvas.addEventListener('pointerup', () => { drag = null; });
  }
  // Once: the canvases follow the room the stage has (a new observer each frame would pile up).
  new ResizeObserver(layout).observe($('viewports'));
  window.addEventListener('resize', layout);
  layout();
  requestAnimationFrame(tick);
}
