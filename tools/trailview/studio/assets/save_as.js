// save_as.js - Save as: the set being edited written under a new name in the opened
// file's folder, with the opened file's notes and its view file beside it. From then on
// the studio edits the new file: Save writes it, the title names it, the watch and the
// other pages follow it.
//
// The page sends a plain file name only; the server places it in the folder and refuses
// one that is not plain, or a name already taken (nothing is overwritten).
import {api} from './api.js';
import {edit} from './controls.js';
import {$, el, setStatus} from './dom.js';
import {fileSaved, viewToSave} from './file.js';

const ENDING = '.trail';

// The opened file's name with "-2" (or the next free number the artist sees fit) before its ending.
function suggested() {
  const name = (edit.meta.file || 'trail.trail').replace(/^.*\//, '');
  return name.replace(/(-\d+)?\.trail$/, '') + '-2' + ENDING;
}

async function saveAs(typed) {
  const name = typed.endsWith(ENDING) ? typed : typed + ENDING;
  try {
    const values = Object.assign({}, edit.sets[edit.editing]);
    const {data} = await api('/api/save-as', {name, params: values, view: viewToSave()});
    fileSaved(data, values);
    $('save-as-form').hidden = true;
    setStatus('saved as ' + data.saved + '; the studio now edits it' +
              (data.viewError ? '; the flight and view were not saved beside it: ' + data.viewError : ''),
              !!data.viewError);
  } catch (e) {
    setStatus('save as: ' + e.message, true);
  }
}

export function bindSaveAs() {
  const button = $('save-as');
  button.disabled = !edit.meta.canSave;
  const field = el('input', {id: 'save-as-name', size: 28, maxLength: 100, ariaLabel: 'new file name',
                             title: 'A file name in the opened file\'s folder, ending in .trail'});
  const form = el('form', {id: 'save-as-form', className: 'save-as', hidden: true});
  const cancel = el('button', {type: 'button', textContent: 'cancel'});
  form.append('save as ', field, el('button', {type: 'submit', id: 'save-as-ok', textContent: 'save'}), cancel);
  button.after(form);
  button.addEventListener('click', () => {
    form.hidden = false;
    field.value = suggested();
    field.focus();
    field.setSelectionRange(0, field.value.length - ENDING.length);
  });
  cancel.addEventListener('click', () => { form.hidden = true; });
  field.addEventListener('keydown', (e) => { if (e.key === 'Escape') form.hidden = true; });
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    saveAs(field.value.trim());
  });
}
