// camera.js - the one camera A and B are seen through, held by the page.
//
// The server frames every run for its canvas (the PNG renderer's fit), but the camera
// takes that framing only when asked: at the first run, on `fit`, on a change of view or
// of the A/B layout, and after every run when "fit on every change" is ticked. A change
// of a value is thus seen at the scale it really has. The camera is a world point drawn
// at the middle of the canvas (the flyer when following it), a scale in pixels per world
// unit and a pan in pixels; a view's axes are the same for every run, so one camera
// draws A and B alike. The view "orbit" is any direction about the framed flight's centre
// (yaw about the vertical, pitch up from the ground, in degrees, orbit.js turns it); the
// server's renderer takes the same angles (Camera::Orbit), so an export sees what the page does.

export const camera = {
  name: 'iso', centre: [0, 0, 0], pixelsPerUnit: 0, zoom: 1, panX: 0, panY: 0, follow: false,
  fitted: false, fitEveryChange: false, yaw: 45, pitch: 35.2644,
};

// The orbit's picture axes in the world, unit long: right stays level, up tilts with pitch.
export function orbitBasis() {
  const y = camera.yaw * Math.PI / 180, p = Math.max(-90, Math.min(90, camera.pitch)) * Math.PI / 180;
  return {right: [Math.cos(y), 0, -Math.sin(y)],
          up: [-Math.sin(p) * Math.sin(y), Math.cos(p), -Math.sin(p) * Math.cos(y)]};
}

// The view the server is told of: an orbit is framed from the same box as iso.
export function viewName() { return camera.name === 'orbit' ? 'iso' : camera.name; }

// The view's axes as picture pixels per world unit along x, y and z, at scale 1.
function axes(run) {
  if (camera.name === 'orbit') {
    const {right, up} = orbitBasis();
    return [0, 1, 2].map((i) => [right[i], -up[i]]);
  }
  const v = run.views[camera.name];
  const s = v.pixelsPerUnit;
  return [[v.ax[0] / s, v.ax[1] / s], [v.ay[0] / s, v.ay[1] / s], [v.az[0] / s, v.az[1] / s]];
}

// An orbit's framing of a run as the server frames a view: its box fitted in the canvas
// the run was made for (its fixed views' size), else in width x height.
function orbitFraming(run, width, height) {
  if (run.framedFor) [width, height] = run.framedFor;
  const [lo, hi] = run.bounds;
  const centre = [0, 1, 2].map((i) => (lo[i] + hi[i]) / 2);
  const {right, up} = orbitBasis();
  let spanX = 1e-3, spanY = 1e-3;
  for (let i = 0; i < 8; ++i) {
    const d = [0, 1, 2].map((a) => ((i >> a) & 1 ? hi[a] : lo[a]) - centre[a]);
    spanX = Math.max(spanX, 2 * Math.abs(d[0] * right[0] + d[1] * right[1] + d[2] * right[2]));
    spanY = Math.max(spanY, 2 * Math.abs(d[0] * up[0] + d[1] * up[1] + d[2] * up[2]));
  }
  return {centre, pixelsPerUnit: Math.min(width * 0.94 / spanX, height * 0.94 / spanY)};
}

// The framing of the runs on screen: the one that shows the most of them (the smaller scale).
export function fitTo(shownRuns, width, height) {
  let best = null;
  for (const run of shownRuns) {
    if (!run) continue;
    const v = camera.name === 'orbit' ? orbitFraming(run, width, height) : run.views[camera.name];
    if (!best || v.pixelsPerUnit < best.pixelsPerUnit) best = v;
  }
  if (!best) return;
  camera.centre = best.centre.slice();
  camera.pixelsPerUnit = best.pixelsPerUnit;
  camera.panX = camera.panY = 0;
  camera.fitted = true;
}

export function scale() { return camera.pixelsPerUnit * camera.zoom; }

// The world point at the middle of the canvas in this frame, before the pan.
function anchor(frame) { return camera.follow ? frame.flyer : camera.centre; }

// World to canvas pixels for one frame of a run on a canvas.
export function projector(run, frame, canvas) {
  const [ux, uy, uz] = axes(run);
  const s = scale();
  const [ax, ay, az] = anchor(frame);
  const cx = canvas.width / 2 + camera.panX, cy = canvas.height / 2 + camera.panY;
  const project = (x, y, z) => {
    const dx = x - ax, dy = y - ay, dz = z - az;
    return [cx + s * (dx * ux[0] + dy * uy[0] + dz * uz[0]), cy + s * (dx * ux[1] + dy * uy[1] + dz * uz[1])];
  };
  return {project, ppu: s};
}

// Zoom by f keeping the picture point (px, py) from the middle where it is (0, 0: the middle).
export function zoomAbout(f, px, py) {
  const z = Math.min(64, Math.max(1 / 16, camera.zoom * f));
  const k = z / camera.zoom;
  camera.panX = px + (camera.panX - px) * k;
  camera.panY = py + (camera.panY - py) * k;
  camera.zoom = z;
}

// The camera as the server's renderer takes it for an export: the world point at the
// middle of the picture (with follow, its offset from the flyer), the pan folded in.
export function cameraForExport(run) {
  const [ux, uy, uz] = axes(run);
  const s = scale();
  // right and up are the view's unit vectors in the world; the picture's y grows downward.
  const right = [ux[0], uy[0], uz[0]], up = [-ux[1], -uy[1], -uz[1]];
  const base = camera.follow ? [0, 0, 0] : camera.centre;
  const centre = base.map((c, i) => c - (camera.panX * right[i] - camera.panY * up[i]) / s);
  const out = {view: viewName(), pixelsPerUnit: s, centre, follow: camera.follow};
  if (camera.name === 'orbit') out.orbit = {yaw: camera.yaw, pitch: camera.pitch};
  return out;
}
