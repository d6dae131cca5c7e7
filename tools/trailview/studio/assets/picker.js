// picker.js - the shader picker: a thumbnail of every texture the studio offers (the
// built-in ones, the example flipbooks and the shader folder's files), a flipbook shown
// by its first frame; a click takes the name.
import {el} from './dom.js';

const THUMB = 48;

// 'FIRST'LAST'FORMAT -> the name of its first frame ('0'15'fire%d -> fire0); other names as they are.
export function firstFrameName(name) {
  const m = /^'+(\d+)'+(\d+)'+(.*)$/.exec(name);
  if (!m) return name;
  const first = Number(m[1]);
  return m[3].replace(/%(0?)(\d*)d/, (_, zero, width) => String(first).padStart(Number(width) || 0, zero ? '0' : ' '));
}

async function thumbnail(name) {
  const canvas = el('canvas', {width: THUMB, height: THUMB});
  const g = canvas.getContext('2d');
  g.fillStyle = '#000';
  g.fillRect(0, 0, THUMB, THUMB);
  try {
    const res = await fetch('/api/texture?name=' + encodeURIComponent(firstFrameName(name)));
    if (res.ok) g.drawImage(await createImageBitmap(await res.blob()), 0, 0, THUMB, THUMB);
  } catch (e) {
    // No picture: the thumbnail stays black, the name still picks.
  }
  return canvas;
}

// A button beside the shader field that opens the thumbnails; pick(name) takes one.
export function shaderPicker(names, pick) {
  const button = el('button', {type: 'button', className: 'pick', textContent: 'textures\u2026',
                               title: 'Choose a texture from thumbnails'});
  const panel = el('div', {className: 'picker', hidden: true});
  let built = false;
  button.addEventListener('click', async () => {
    panel.hidden = !panel.hidden;
    if (built || panel.hidden) return;
    built = true;
    for (const name of names) {
      const choice = el('button', {type: 'button', className: 'choice', title: name});
      choice.dataset.shader = name;
      choice.append(el('span', {textContent: name}));
      choice.addEventListener('click', () => { pick(name); panel.hidden = true; });
      panel.append(choice);
      thumbnail(name).then((c) => choice.prepend(c));
    }
  });
  return {button, panel};
}
