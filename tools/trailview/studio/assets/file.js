// file.js - the opened file and what leaves the page: Save, an offer to reload when the
// file changes on disk (edited elsewhere, or saved from another page of the studio), and
// the exports (the frame on screen, the flight rendered by trailview's own renderer).
//
// Each page knows the file as it last read or wrote it (its stamp): any other stamp on
// disk is news to it, whoever wrote it. A Save also tells the studio's other pages of the
// file at once, by a broadcast channel of the browser.
import {api} from './api.js';
import {camera, cameraForExport} from './camera.js';
import {edit, onValuesChanged, requestRun, selectEditing, valuesChanged} from './controls.js';
import {$, el, setStatus} from './dom.js';
import {record} from './history.js';
import {canvasFor, currentMs, overlays, pageSettings, runs, stats, view} from './viewport.js';

let ignoredStamp = null;  // the stamp of a change already offered for reload, so it is offered once
let saved = {};  // the values the file holds, as far as the page knows: at the start, a Save or a Reload
let known = null;  // the stamp of the file as this page last read or wrote it
let pages = null;  // the channel the studio's pages of this file tell each other of a Save on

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
      const {data} = await api('/api/save', {params: values, backup: $('backup').checked, view: viewToSave()});
      fileSaved(data, values);
      setStatus('saved ' + data.saved + (data.backup ? ' (backup ' + data.backup + ')' : '') +
                (data.viewError ? '; the flight and view were not saved beside it: ' + data.viewError : ''),
                !!data.viewError);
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
      ignoredStamp = known = JSON.stringify(data.stamp);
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
  $('copy-frame').addEventListener('click', copyFrame);
  if (edit.meta.canSave) {
    setInterval(watchFile, 1000);
    listenToPages();
  }
}

function listenToPages() {
  if (!window.BroadcastChannel) return;
  if (pages) pages.close();
  pages = new BroadcastChannel('trailview-studio:' + edit.meta.file);
  pages.onmessage = (e) => {
    if (e.data && e.data.savedAs) nowEditing(e.data.savedAs);
    if (e.data && e.data.saved) offerReload(e.data.saved, true);
  };
}

// The studio edits another file since a Save as (this page's or another's): Save writes it.
function nowEditing(file) {
  edit.meta.file = file;
  $('file').textContent = file;
  showUnsaved();
  listenToPages();
}

// The file now holds these values: an outside edit it replaced is no longer worth
// offering. After a Save as (data.file) the studio edits the new file, and the other
// pages of the old one are told so.
export function fileSaved(data, values) {
  ignoredStamp = known = JSON.stringify(data.stamp);
  if (data.file && data.file !== edit.meta.file) {
    if (pages) pages.postMessage({savedAs: data.file, saved: known});
    nowEditing(data.file);
  } else if (pages) {
    pages.postMessage({saved: known});
  }
  $('reload-banner').hidden = true;
  saved = Object.assign({}, values);
  showUnsaved();
}

// The banner says where the change came from; a change is offered once.
function offerReload(key, fromPage) {
  if (key === known || key === ignoredStamp) return;
  ignoredStamp = key;
  $('reload-why').textContent = fromPage ? 'The file was saved from another page of the studio.'
                                         : 'The file changed on disk (edited elsewhere).';
  $('reload-banner').hidden = false;
}

// The flight, the camera and the page's settings, saved beside the file (NAME.trail.view),
// so a page opened later, or trailview itself, starts where this one is.
export function viewToSave() {
  return {flight: Object.assign({}, edit.flight),
          view: {name: camera.name, zoom: camera.zoom, follow: camera.follow, background: view.bg},
          page: pageSettings()};
}

// A page opened after the file was edited elsewhere starts from the file as it is now:
// the values the server read at its start are out of date, and nothing on the page is lost.
export async function freshValues(state) {
  if (!state.canSave) return;
  const {data: now} = await api('/api/stamp');
  known = JSON.stringify(now.stamp);
  if (!now.changed) return;
  const {data} = await api('/api/reload', {});
  known = JSON.stringify(data.stamp);
  for (const p of state.params) if (p.name in data.values) p.value = data.values[p.name];
}

async function watchFile() {
  try {
    const {data} = await api('/api/stamp');
    // The server knows the stamp its own Save left: the same one is another page's Save.
    offerReload(JSON.stringify(data.stamp), !data.changed);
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

// The frame as the screen shows it: with A/B on, both sets where they stand, each labelled.
function exportPng() {
  const t = (currentMs() / 1000).toFixed(2);
  const picture = edit.ab ? framesSideBySide() : canvasFor(edit.editing);
  picture.toBlob((blob) => download(blob, stem() + (edit.ab ? '-AB' : '') + '-' + t + 's.png'), 'image/png');
  setStatus('exported the frame at ' + t + ' s' + (edit.ab ? ': A and B as the screen shows them, labelled' : ''));
}

export const LABEL_COLOUR = '#ffb347';

function framesSideBySide() {
  const [a, b] = [canvasFor('A'), canvasFor('B')];
  const beside = $('viewports').classList.contains('beside');
  const gap = 8;
  const out = el('canvas', {width: beside ? a.width + gap + b.width : Math.max(a.width, b.width),
                            height: beside ? Math.max(a.height, b.height) : a.height + gap + b.height});
  const g = out.getContext('2d');
  g.fillStyle = view.bg;
  g.fillRect(0, 0, out.width, out.height);
  const places = [[a, 'A', 0, 0], [b, 'B', beside ? a.width + gap : 0, beside ? 0 : a.height + gap]];
  for (const [canvas, tag, x, y] of places) {
    g.drawImage(canvas, x, y);
    g.fillStyle = 'rgba(0, 0, 0, 0.6)';
    g.fillRect(x + 4, y + 4, 22, 22);
    g.fillStyle = LABEL_COLOUR;
    g.font = 'bold 16px monospace';
    g.fillText(tag, x + 10, y + 21);
  }
  return out;
}

// The frame on screen (both sets with A/B on) as a picture on the clipboard.
function copyFrame() {
  const picture = edit.ab ? framesSideBySide() : canvasFor(edit.editing);
  picture.toBlob(async (blob) => {
    try {
      await navigator.clipboard.write([new ClipboardItem({'image/png': blob})]);
      setStatus('copied the frame (' + picture.width + ' \u00d7 ' + picture.height + ') to the clipboard');
    } catch (e) {
      setStatus('copy frame: the browser refused the clipboard: ' + e.message, true);
    }
  }, 'image/png');
}

// What the export is asked to show: the viewport as it is, through its camera, at the
// size, rate and encoding chosen beside the button.
export function exportRequest() {
  const set = edit.editing;
  const canvas = canvasFor(set);
  const run = runs[set];
  // A chosen size shows what the canvas shows, scaled to fit it; a canvas larger than an
  // export may be is exported smaller, framed the same.
  const chosen = $('export-size').value.split('x').map(Number);
  const [w, h] = chosen.length === 2 ? chosen : [canvas.width, canvas.height];
  const fit = chosen.length === 2 ? Math.min(w / canvas.width, h / canvas.height) : 1;
  const k = Math.min(1, Math.sqrt(edit.meta.limits.maxExportPixels / (w * h)));
  const request = {params: edit.sets[set], flight: run ? run.flight : edit.flight,
                   width: Math.floor(w * k), height: Math.floor(h * k), view: camera.name,
                   background: view.bg, overlays: Object.assign({}, overlays)};
  if ($('export-fps').value) request.fps = Number($('export-fps').value);
  if ($('export-quality').value) request.quality = Number($('export-quality').value);
  if (run) {
    request.camera = cameraForExport(run);
    request.camera.pixelsPerUnit *= k * fit;
  }
  return request;
}

// The server renders the flight as a job of its own and answers other requests meanwhile:
// the page starts it, follows its progress and fetches the result (docs/studio.md).
async function exportAnimation() {
  setStatus('rendering the flight...');
  try {
    const set = edit.editing;
    const request = exportRequest();
    const how = request.width + ' \u00d7 ' + request.height + ', ' +
                (request.fps ? request.fps + ' fps' : 'every frame') + ', ' +
                (request.quality !== undefined ? 'lossy ' + request.quality : 'lossless');
    const {data: job} = await api('/api/export/animation', request);
    for (;;) {
      const {data: status} = await api(job.status);
      if (status.state !== 'running') break;
      setStatus('rendering the flight: frame ' + status.done + ' of ' + status.total);
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
    const {data, res} = await api(job.result);
    const type = res.headers.get('Content-Type') || '';
    download(data, stem() + (edit.ab ? '-' + set : '') + (type.includes('webp') ? '.webp' : '.bin'));
    setStatus((edit.ab ? 'exported ' + set + '\'s flight alone, the set being edited (choose A or B to export the other)'
                       : 'exported the flight') + ' (' + how + ', ' + Math.round(data.size / 1024) + ' KiB)');
  } catch (e) {
    setStatus('export: ' + e.message, true);
  }
}
