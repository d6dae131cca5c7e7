// playback.js - how the clock runs: the playback speed and whether the flight loops.
//
// The viewport's clock asks advance() where real time has taken it. At the end of the
// flight it starts again when looping; otherwise it stops on the last frame, and play
// starts the flight again from its beginning.
import {$} from './dom.js';

export const SPEED = {min: 0.1, max: 2, step: 0.05, start: 1};
export const playback = {speed: SPEED.start, loop: true};

// The clock after realMs of real time: {ms, ended}; ended when it stopped at the end.
export function advance(ms, realMs, totalMs) {
  const next = ms + realMs * playback.speed;
  if (!(totalMs > 0) || next <= totalMs) return {ms: next, ended: false};
  if (playback.loop) return {ms: next % totalMs, ended: false};
  return {ms: totalMs, ended: true};
}

// Where play starts: at the beginning again when a flight that does not loop has ended.
export function startAt(ms, totalMs) { return !playback.loop && totalMs > 0 && ms >= totalMs ? 0 : ms; }

function speedText(v) { return (Math.round(v * 100) / 100) + '\u00d7'; }

export function bindPlayback() {
  const speed = $('speed');
  Object.assign(speed, {min: String(SPEED.min), max: String(SPEED.max), step: String(SPEED.step),
                        value: String(SPEED.start)});
  $('speed-text').textContent = speedText(SPEED.start);
  speed.addEventListener('input', () => {
    playback.speed = Math.min(SPEED.max, Math.max(SPEED.min, Number(speed.value)));
    $('speed-text').textContent = speedText(playback.speed);
  });
  // A double click puts the speed back to real time.
  speed.addEventListener('dblclick', () => {
    speed.value = String(SPEED.start);
    speed.dispatchEvent(new Event('input'));
  });
  $('loop').checked = playback.loop;
  $('loop').addEventListener('change', () => { playback.loop = $('loop').checked; });
}
