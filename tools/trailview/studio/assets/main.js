// main.js - the studio's page: parameter controls, the flight, and a viewport that plays
// the draw lists the plug-in produced on the server.
//
// api.js talks to the server, viewport.js draws the runs, controls.js edits the values
// and asks for runs, file.js saves, reloads and exports, shader_picker.js offers the
// textures as thumbnails, presets.js starts from an example. Each keeps its own state.
import {api} from './api.js';
import {buildControls, edit, requestRun, runsIdle} from './controls.js';
import {$, setStatus} from './dom.js';
import {bindFile, freshValues, unsaved} from './file.js';
import {bindHistory, redo, undo} from './history.js';
import {addShortcut, bindShortcuts} from './shortcuts.js';
import {camera} from './camera.js';
import {bindPresets} from './presets.js';
import {bindSaveAs} from './save_as.js';
import {bindShaderPicker} from './shader_picker.js';
import {typingPending} from './numbers.js';
import {bindViewport, currentMs, layout, loopMs, projectNow, runs, startView, stats, view} from './viewport.js';

// What the browser test reads: the modules' own state, seen live.
window.studio = {
  get sets() { return edit.sets; },
  get flight() { return edit.flight; },
  runs, view, stats,
  clockLength: loopMs,
  clockMs: currentMs,
  unsaved,
  camera,
  project: projectNow,
  // The page has done all it was asked: no typed value waits, no run is under way, and
  // each run on screen has been painted.
  settled: () => !typingPending() && runsIdle() &&
           (edit.ab ? ['A', 'B'] : ['A']).every((set) => !runs[set] || runs[set].shownAt > 0),
};

// The controls fold away, leaving the stage the whole window (a narrow one above all).
function bindControlsToggle() {
  const button = $('toggle-controls');
  button.addEventListener('click', () => {
    const hidden = document.body.classList.toggle('no-controls');
    button.setAttribute('aria-expanded', String(!hidden));
    layout();
  });
}

async function start() {
  const {data} = await api('/api/state');
  await freshValues(data).catch((e) => setStatus('the file changed and could not be read: ' + e.message, true));
  startView(data.view, data.gridSteps);
  buildControls(data);
  bindShaderPicker(data.shaders);
  bindViewport();
  bindControlsToggle();
  bindShortcuts();
  bindPresets().catch((e) => setStatus('presets: ' + e.message, true));
  const ctrl = (e) => (e.ctrlKey || e.metaKey) && !e.altKey;
  addShortcut({label: 'Ctrl+Z', does: 'undo', act: undo,
               match: (e) => ctrl(e) && !e.shiftKey && e.key.toLowerCase() === 'z'});
  addShortcut({label: 'Ctrl+Shift+Z', does: 'redo', act: redo,
               match: (e) => ctrl(e) && ((e.shiftKey && e.key.toLowerCase() === 'z') || e.key.toLowerCase() === 'y')});
  bindFile();
  bindSaveAs();
  bindHistory();
  requestRun('A');
}

start().catch((e) => setStatus('the studio could not start: ' + e.message, true));
