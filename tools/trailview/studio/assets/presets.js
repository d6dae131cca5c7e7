// presets.js - the shipped examples as starting points: "new from fire" takes every
// value of examples/fire.trail into the set being edited (one change, undone by Ctrl+Z).
// A parameter the example leaves out starts from the class's default, as a fresh class
// reading that file would, not from whatever the set held before.
import {api} from './api.js';
import {edit, takeValues} from './controls.js';
import {$, el} from './dom.js';

export async function bindPresets() {
  const {data: presets} = await api('/api/presets');
  const select = $('preset');
  for (const p of presets)
    select.append(el('option', {value: p.name, textContent: 'new from ' + p.name, title: p.about}));
  select.addEventListener('change', () => {
    const preset = presets.find((p) => p.name === select.value);
    select.value = '';
    if (!preset) return;
    const values = {};
    for (const p of edit.meta.params) values[p.name] = p.default;
    takeValues(Object.assign(values, preset.values), 'preset');
  });
}
