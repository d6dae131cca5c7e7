// presets.js - the shipped examples as starting points: "new from fire" puts every value
// of the fire example into the set being edited. The server lists the examples
// (/api/state's presets) and answers one by its name from that list (/api/preset); the
// opened file stays the one Save writes.
import {api} from './api.js';
import {edit, requestRun, selectEditing, valuesChanged} from './controls.js';
import {$, el, setStatus} from './dom.js';
import {record} from './history.js';

export async function startFrom(name) {
  const set = edit.editing;
  try {
    const {data} = await api('/api/preset?name=' + encodeURIComponent(name));
    record('preset');  // one step for undo
    edit.sets[set] = data.values;
    valuesChanged();
    selectEditing(set);
    requestRun(set);  // its answer fills the status line
  } catch (e) {
    setStatus('new from ' + name + ': ' + e.message, true);
  }
}

export function bindPresets(presets) {
  const select = $('preset');
  select.hidden = presets.length === 0;
  for (const p of presets)
    select.appendChild(el('option', {value: p.name, textContent: 'new from ' + p.name, title: p.about}));
  select.addEventListener('change', () => {
    const name = select.value;
    select.value = '';  // back to its prompt, so the same example can be chosen again
    if (name) startFrom(name);
  });
}
