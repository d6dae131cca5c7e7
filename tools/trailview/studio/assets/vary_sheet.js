// vary_sheet.js - the variants sheet: the set being edited with each of 2 to 8 values of
// one parameter, side by side on the same flight, as trailview --vary renders it.
//
// The server renders the sheet (POST /api/sheet), one camera for every panel, so a larger
// value looks larger; the page cuts the picture into its panels, each labelled with its
// value. A click on a panel makes that value the edited set's (one undo step); the export
// saves the sheet as a PNG at the command line's panel size.
import {api} from './api.js';
import {viewName} from './camera.js';
import {edit, takeValues} from './controls.js';
import {$, el, setStatus} from './dom.js';
import {download, stem} from './file.js';
import {overlays, view} from './viewport.js';

const SHOWN = {width: 160, height: 120};     // each panel on the page
const EXPORTED = {width: 320, height: 240};  // each panel of the export, as trailview --vary makes them
const MAX_VALUES = 8;

// What the browser test reads: the sheet on screen and the sheets asked for.
export const sheet = {name: '', values: [], made: 0, exported: 0};

// The parameter as the class spells it and the values, or a reason they cannot be a sheet.
function asked() {
  const typed = $('sheet-name').value.trim();
  const param = edit.meta.params.find((p) => p.name.toLowerCase() === typed.toLowerCase());
  if (!param) throw new Error('"' + typed + '" is no parameter of the effect');
  const values = $('sheet-values').value.split(',').map((v) => v.trim());
  if (values.length < 2 || values.length > MAX_VALUES || values.some((v) => v === ''))
    throw new Error('give 2 to ' + MAX_VALUES + ' values separated by commas');
  return {name: param.name, values};
}

function request(name, values, size, columns) {
  return {params: edit.sets[edit.editing], flight: edit.flight, width: size.width, height: size.height, columns,
          vary: {name, values}, view: viewName(), background: view.bg,
          overlays: {grid: overlays.grid, path: overlays.path, box: overlays.box, extent: overlays.extent}};
}

async function makeSheet() {
  let wanted;
  try {
    wanted = asked();
    setStatus('rendering the sheet of ' + wanted.name + '...');
    const {data} = await api('/api/sheet', request(wanted.name, wanted.values, SHOWN, 0));
    showPanels(wanted, await createImageBitmap(data));
    Object.assign(sheet, wanted);
    sheet.made++;
    setStatus('the sheet of ' + wanted.name + ': ' + wanted.values.length + ' panels, ' + edit.editing +
              ' with each value; click one to take it');
  } catch (e) {
    setStatus('sheet: ' + e.message, true);
  }
}

// The picture is one row of equal panels: each is cut out onto a canvas of its own.
function showPanels(wanted, picture) {
  const holder = $('sheet-panels');
  holder.replaceChildren();
  const w = picture.width / wanted.values.length;
  wanted.values.forEach((value, i) => {
    const canvas = el('canvas', {width: w, height: picture.height});
    canvas.getContext('2d').drawImage(picture, i * w, 0, w, picture.height, 0, 0, w, picture.height);
    const panel = el('button', {className: 'sheet-panel', title: 'Make ' + wanted.name + ' = ' + value + ' the value of ' +
                                                                 'the set being edited'});
    panel.dataset.value = value;
    panel.append(canvas, el('span', {textContent: wanted.name + ' = ' + value}));
    panel.addEventListener('click', () => take(wanted.name, value, panel));
    holder.appendChild(panel);
  });
}

function take(name, value, panel) {
  takeValues({[name]: value}, 'sheet');
  for (const p of document.querySelectorAll('.sheet-panel')) p.classList.toggle('chosen', p === panel);
  setStatus(edit.editing + ' takes ' + name + ' = ' + value + ' from the sheet (Ctrl+Z puts it back)');
}

async function exportSheet() {
  try {
    const {name, values} = asked();
    setStatus('rendering the sheet of ' + name + ' for export...');
    const {data} = await api('/api/sheet', request(name, values, EXPORTED, 0));
    download(data, stem() + '-vary-' + name + '.png');
    sheet.exported++;
    setStatus('exported the sheet of ' + name + ' (' + values.length + ' panels of ' + EXPORTED.width + ' \u00d7 ' +
              EXPORTED.height + ', ' + edit.editing + ' with each value)');
  } catch (e) {
    setStatus('export sheet: ' + e.message, true);
  }
}

export function bindVarySheet() {
  const names = $('sheet-params');
  for (const p of edit.meta.params) names.appendChild(el('option', {value: p.name}));
  $('sheet-make').addEventListener('click', makeSheet);
  $('sheet-export').addEventListener('click', exportSheet);
  for (const id of ['sheet-name', 'sheet-values'])
    $(id).addEventListener('keydown', (e) => { if (e.key === 'Enter') makeSheet(); });
}
