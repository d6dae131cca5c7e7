// presets.js - the shipped examples as starting points: "new from fire" takes every
// value of examples/fire.trail into the set being edited (one change, undone by Ctrl+Z).
import {api} from './api.js';
import {takeValues} from './controls.js';
import {$, el} from './dom.js';

export async function bindPresets() {
  const {data: presets} = await api('/api/presets');
  const select = $('preset');
  for (const p of presets)
    select.append(el('option', {value: p.name, textContent: 'new from ' + p.name, title: p.about}));
  select.addEventListener('change', () => {
    const preset = presets.find((p) => p.name === select.value);
    select.value = '';
    if (preset) takeValues(preset.values, 'preset');
  });
}
