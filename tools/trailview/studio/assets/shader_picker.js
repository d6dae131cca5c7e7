// shader_picker.js - the shader picker: a thumbnail for every texture the server offers
// (/api/state's shaders: the built-ins, the example flipbooks, the shader folder's
// pictures and the flipbooks their numbers make), each drawn from the texture the
// server renders the sprites with (/api/texture). A flipbook shows a strip of its frames.
// Picking one puts its text into the shader field and runs it at once; the picker then
// closes, its work done.
import {$, el} from './dom.js';

const STRIP = 4;  // the most frames a flipbook's thumbnail shows, first and last among them

// Up to STRIP frames spread evenly over the book.
function framesShown(frames) {
  if (frames.length <= STRIP) return frames;
  return Array.from({length: STRIP}, (_, i) => frames[Math.round(i * (frames.length - 1) / (STRIP - 1))]);
}

function thumbnail(choice, pick) {
  const tile = el('button', {type: 'button', className: 'shader-tile', title: choice.text});
  tile.dataset.text = choice.text;
  const strip = el('span', {className: 'strip'});
  for (const frame of framesShown(choice.frames))
    strip.appendChild(el('img', {src: '/api/texture?name=' + encodeURIComponent(frame), alt: frame}));
  const n = choice.frames.length;
  const caption = choice.text + (n > 1 ? ' (' + n + ' frames)' : '');
  tile.append(strip, el('span', {className: 'caption', textContent: caption}));
  tile.addEventListener('click', () => pick(choice.text));
  return tile;
}

// The tile of the value the field holds is marked.
function markChosen(panel, text) {
  for (const tile of panel.querySelectorAll('.shader-tile'))
    tile.setAttribute('aria-pressed', String(tile.dataset.text === text));
}

export function bindShaderPicker(choices) {
  const field = $('p-shader');
  if (!field) return;
  const row = field.closest('.row');
  const open = el('button', {type: 'button', id: 'shader-pick', textContent: 'pick\u2026',
                             title: 'Choose a texture from thumbnails'});
  open.setAttribute('aria-expanded', 'false');
  const panel = el('div', {id: 'shader-picker', className: 'shader-picker', hidden: true});
  const pick = (text) => {
    field.value = text;
    field.dispatchEvent(new Event('input', {bubbles: true}));
    markChosen(panel, text);
    panel.hidden = true;
    open.setAttribute('aria-expanded', 'false');
  };
  // Thumbnails are asked for when the picker first opens, not with the page.
  open.addEventListener('click', () => {
    if (!panel.childElementCount) for (const c of choices) panel.appendChild(thumbnail(c, pick));
    panel.hidden = !panel.hidden;
    open.setAttribute('aria-expanded', String(!panel.hidden));
    markChosen(panel, field.value);
  });
  field.addEventListener('input', () => markChosen(panel, field.value));
  field.after(open);
  row.appendChild(panel);
}
