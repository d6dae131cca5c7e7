// presets.js - starting points: the shipped examples ("new from fire") and the artist's
// own presets ("mine: fire"), each taking every value into the set being edited (one
// change, undone by Ctrl+Z). A parameter a preset leaves out starts from the class's
// default, as a fresh class reading that file would, not from whatever the set held before.
//
// The artist's own live in a folder of theirs on the server's machine: "my presets"
// saves the set being edited as one, renames and deletes them, by name alone.
import {api} from './api.js';
import {edit, takeValues} from './controls.js';
import {$, el, setStatus} from './dom.js';

let presets = [];  // as the server last listed them: the shipped ones, then the user's
let folder = '';

const key = (p) => (p.user ? 'user:' : '') + p.name;

async function refresh() {
  const {data} = await api('/api/presets');
  presets = data.presets;
  folder = data.folder;
  const select = $('preset');
  select.replaceChildren(el('option', {value: '', textContent: 'presets\u2026'}));
  for (const p of presets)
    select.append(el('option', {value: key(p), textContent: (p.user ? 'mine: ' : 'new from ') + p.name,
                                title: p.about, className: p.user ? 'mine' : ''}));
  showMine();
}

export async function bindPresets() {
  const select = $('preset');
  select.addEventListener('change', () => {
    const preset = presets.find((p) => key(p) === select.value);
    select.value = '';
    if (!preset) return;
    const values = {};
    for (const p of edit.meta.params) values[p.name] = p.default;
    takeValues(Object.assign(values, preset.values), 'preset');
  });
  bindMine();
  await refresh();
}

// ---- My presets: save the set as one, rename, delete ----

// A change of the folder, then the list again as the server sees it.
async function change(path, body, said) {
  try {
    const {data} = await api(path, body);
    await refresh();
    setStatus(said(data));
    return true;
  } catch (e) {
    setStatus('presets: ' + e.message, true);
    await refresh().catch(() => {});
    return false;
  }
}

function bindMine() {
  const panel = el('div', {id: 'my-presets', className: 'banner my-presets', hidden: true});
  const name = el('input', {id: 'preset-name', size: 24, maxLength: 94, placeholder: 'name of the preset',
                            ariaLabel: 'name of the new preset'});
  const form = el('form', {id: 'preset-save'});
  form.append('save the set being edited as ', name, el('button', {type: 'submit', textContent: 'save preset'}));
  panel.append(form, el('ul', {id: 'my-presets-list', className: 'mine'}), el('span', {id: 'my-presets-folder', className: 'file'}));
  document.querySelector('header').after(panel);
  $('my-presets-toggle').addEventListener('click', () => {
    panel.hidden = !panel.hidden;
    if (!panel.hidden) name.focus();
  });
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    const values = Object.assign({}, edit.sets[edit.editing]);
    if (await change('/api/presets/save', {name: name.value.trim(), params: values},
                     (d) => 'saved the set as your preset ' + d.saved + ' (' + d.file + ')'))
      name.value = '';
  });
}

function showMine() {
  const list = $('my-presets-list');
  list.replaceChildren();
  $('my-presets-folder').textContent = folder ? 'kept in ' + folder : 'no folder for presets of your own';
  for (const p of presets.filter((q) => q.user)) {
    const row = el('li');
    row.dataset.preset = p.name;
    const rename = el('button', {className: 'rename', textContent: 'rename', title: 'Give the preset another name'});
    const remove = el('button', {className: 'delete', textContent: 'delete', title: 'Delete the preset (asks once more)'});
    rename.addEventListener('click', () => renameRow(row, p.name));
    remove.addEventListener('click', () => {
      if (!remove.classList.contains('sure')) {
        remove.classList.add('sure');
        remove.textContent = 'sure? delete';
        return;
      }
      change('/api/presets/delete', {name: p.name}, () => 'deleted your preset ' + p.name);
    });
    row.append(el('span', {className: 'name', textContent: p.name}), rename, remove);
    list.append(row);
  }
}

function renameRow(row, from) {
  const field = el('input', {className: 'new-name', value: from, size: 24, maxLength: 94, ariaLabel: 'new name'});
  const form = el('form');
  form.append(field, el('button', {type: 'submit', textContent: 'ok'}));
  row.replaceChildren(form);
  field.focus();
  field.select();
  field.addEventListener('keydown', (e) => { if (e.key === 'Escape') showMine(); });
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const to = field.value.trim();
    if (to === from) showMine();
    else change('/api/presets/rename', {from, to}, () => 'renamed your preset ' + from + ' to ' + to);
  });
}
