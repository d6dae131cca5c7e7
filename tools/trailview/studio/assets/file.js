// file.js - the opened file and what leaves the page: Save, an offer to reload when the
// file changes on disk, and the exports (the frame on screen, the flight rendered by
// trailview's own renderer).
import {api} from './api.js';
import {camera, cameraForExport} from './camera.js';
import {edit, onValuesChanged, requestRun, selectEditing, valuesChanged} from './controls.js';
import {$, el, setStatus} from './dom.js';
import {record} from './history.js';
import {canvasFor, currentMs, overlays, runs, stats, view} from './viewport.js';

let ignoredStamp = null;  // the stamp of a change already offered for reload, so it is offered once
let saved = {};  // the values the file holds, as far as the page knows: at the start, a Save or a Reload

// ---- Unsaved changes: a mark in the title, and a question before the page is left ----

// Two texts of one value: the same words, or the same numbers however written ("22" and "22.00000").
function sameValue(a, b) {
  if (a === b) return true;
  const x = String(a ?? '').trim().split(/\s+/), y = String(b ?? '').trim().split(/\s+/);
  return x.length === y.length && x.every((w, i) => w === y[i] || (w !== '' && Number(w) === Number(y[i])));
}

export function unsaved() {
  if (!edit.meta.canSave) return false;
  const values = edit.sets[edit.editing];
  return Object.keys(values).some((name) => !sameValue(values[name], saved[name]));
}

function showUnsaved() {
  const mark = unsaved();
  document.title = (mark ? '\u25cf ' : '') + 'trailview studio' + (edit.meta.file ? ' \u2014 ' + stem() : '');
  $('save').classList.toggle('unsaved', mark);
}

export function bindFile() {
  saved = Object.assign({}, edit.sets.A);
  onValuesChanged(showUnsaved);
  showUnsaved();
  window.addEventListener('beforeunload', (e) => {
    if (!unsaved()) return;
    e.preventDefault();
    e.returnValue = '';
  });
  $('file').textContent = edit.meta.file || '(no file: Save is off)';
  $('save').disabled = !edit.meta.canSave;
  $('save').addEventListener('click', async () => {
    try {
      const values = Object.assign({}, edit.sets[edit.editing]);
      const {data} = await api('/api/save', {params: values, backup: $('backup').checked});
      // The file now holds these values: an outside edit it replaced is no longer worth offering.
      ignoredStamp = JSON.stringify(data.stamp);
      $('reload-banner').hidden = true;
      saved = Object.assign({}, values);
      showUnsaved();
      setStatus('saved ' + data.saved + (data.backup ? ' (backup ' + data.backup + ')' : ''));
    } catch (e) {
      setStatus('save: ' + e.message, true);
    }
  });
  $('reload').addEventListener('click', async () => {
    $('reload-banner').hidden = true;
    try {
      // The file's values go to the set being edited, the one Save writes.
      const set = edit.editing;
      const {data} = await api('/api/reload', {});
      ignoredStamp = JSON.stringify(data.stamp);
      record('reload');
      edit.sets[set] = data.values;
      saved = Object.assign({}, data.values);
      valuesChanged();
      selectEditing(set);
      requestRun(set);
      setStatus('reloaded ' + edit.meta.file + (edit.ab ? ' into ' + set : ''));
    } catch (e) {
      setStatus('reload: ' + e.message, true);
    }
  });
  $('reload-ignore').addEventListener('click', () => { $('reload-banner').hidden = true; });
  $('export-png').addEventListener('click', exportPng);
  $('export-anim').addEventListener('click', exportAnimation);
  if (edit.meta.canSave) setInterval(watchFile, 1000);
}

// A page opened after the file was edited elsewhere starts from the file as it is now:
// the values the server read at its start are out of date, and nothing on the page is lost.
export async function freshValues(state) {
  if (!state.canSave) return;
  const {data: now} = await api('/api/stamp');
  if (!now.changed) return;
  const {data} = await api('/api/reload', {});
  for (const p of state.params) if (p.name in data.values) p.value = data.values[p.name];
}

async function watchFile() {
  try {
    const {data} = await api('/api/stamp');
    const key = JSON.stringify(data.stamp);
    if (data.changed && ignoredStamp !== key) {
      ignoredStamp = key;
      $('reload-banner').hidden = false;
    }
    stats.fileChecks++;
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
  const f = edit.meta.file || 'trail';
  return f.replace(/^.*\//, '').replace(/\.[^.]*$/, '') || 'trail';
}

function exportPng() {
  const t = (currentMs() / 1000).toFixed(2);
  canvasFor(edit.editing).toBlob((blob) => download(blob, stem() + '-' + t + 's.png'), 'image/png');
}

// What the export is asked to show: the viewport as it is, through its camera.
export function exportRequest() {
  const set = edit.editing;
  const canvas = canvasFor(set);
  const run = runs[set];
  // A canvas larger than an export may be is exported smaller, framed the same.
  const k = Math.min(1, Math.sqrt(edit.meta.limits.maxExportPixels / (canvas.width * canvas.height)));
  const request = {params: edit.sets[set], flight: run ? run.flight : edit.flight,
                   width: Math.floor(canvas.width * k), height: Math.floor(canvas.height * k), view: camera.name,
                   background: view.bg, overlays: Object.assign({}, overlays)};
  if (run) {
    request.camera = cameraForExport(run);
    request.camera.pixelsPerUnit *= k;
  }
  return request;
}

// The server renders the flight as a job of its own and answers other requests meanwhile:
// the page starts it, follows its progress and fetches the result (docs/studio.md).
async function exportAnimation() {
  setStatus('rendering the flight...');
  try {
    const {data: job} = await api('/api/export/animation', exportRequest());
    for (;;) {
      const {data: status} = await api(job.status);
      if (status.state !== 'running') break;
      setStatus('rendering the flight: frame ' + status.done + ' of ' + status.total);
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
    const {data, res} = await api(job.result);
    const type = res.headers.get('Content-Type') || '';
    download(data, stem() + (type.includes('webp') ? '.webp' : '.bin'));
    setStatus('exported the flight');
  } catch (e) {
    setStatus('export: ' + e.message, true);
  }
}
