// orbit.js - the 3-D view turned by dragging, beside the four fixed views.
//
// In the view "orbit" a drag on a canvas turns the camera about the framed flight's
// centre: across for yaw about the vertical, up and down for pitch, held between looking
// straight up and straight down so the picture never turns over; Shift+drag pans as in
// the fixed views. Choosing orbit starts from the view that was on screen, and "reset
// orbit" goes back to iso's direction. The angles live in camera.js's camera, which the
// export and the view file (the page's settings) take as they are.
import {camera} from './camera.js';
import {$} from './dom.js';

// Each fixed view as an orbit (the renderer's Camera::Orbit draws them alike).
const VIEW_ANGLES = {side: [0, 0], front: [90, 0], top: [0, 90], iso: [45, 35.2644]};
const DEGREES_PER_PIXEL = 0.4;

export function orbiting() { return camera.name === 'orbit'; }

export function startOrbit(fromView) {
  [camera.yaw, camera.pitch] = VIEW_ANGLES[fromView] || VIEW_ANGLES.iso;
}

// A drag of (dx, dy) pixels: the flight turns the way the pointer moves.
export function orbitBy(dx, dy) {
  const yaw = camera.yaw - dx * DEGREES_PER_PIXEL;
  camera.yaw = ((yaw % 360) + 540) % 360 - 180;
  camera.pitch = Math.max(-90, Math.min(90, camera.pitch + dy * DEGREES_PER_PIXEL));
}

// What the view file keeps of it (in the page's settings), and the check it is read back with.
export function orbitSettings() { return {on: orbiting(), yaw: camera.yaw, pitch: camera.pitch}; }

export function takeOrbitSettings(o) {
  if (!o || !Number.isFinite(o.yaw) || !Number.isFinite(o.pitch) || Math.abs(o.pitch) > 90) return;
  camera.yaw = o.yaw;
  camera.pitch = o.pitch;
  if (o.on === true) {
    camera.name = 'orbit';
    $('view').value = 'orbit';
  }
}

// The reset button works only while orbiting (it stays in place, so the toolbar keeps its
// shape and the canvases their size); refit is the viewport's fit.
export function bindOrbit(refit) {
  const reset = $('orbit-reset');
  const showReset = () => { reset.disabled = !orbiting(); };
  $('view').addEventListener('change', showReset);
  reset.addEventListener('click', () => {
    startOrbit('iso');
    refit();
  });
  showReset();
}
