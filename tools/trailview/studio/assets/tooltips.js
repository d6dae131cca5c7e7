// tooltips.js - each parameter's tooltip: what it does, its sensible range and its
// default, all from the parameter table the server sends (/api/state: trailview's
// parameter notes and the class's own defaults), so nothing here repeats a figure.

// The tooltip of one of /api/state's parameters.
export function paramTooltip(p) {
  const info = p.info;
  const lines = [p.name + (info.meaning ? ': ' + info.meaning : '')];
  if (info.range) lines.push('sensible range: ' + info.range + (info.unit ? ' (' + info.unit + ')' : ''));
  lines.push('default: ' + (p.default === '' ? '(empty)' : p.default));
  return lines.join('\n');
}

// Every parameter row shows its tooltip wherever the pointer rests on it; a field with a
// tooltip of its own (the colour's alpha) keeps that one.
export function showTooltips(params) {
  for (const p of params) {
    const row = document.querySelector('#params .row[data-param="' + CSS.escape(p.name) + '"]');
    if (!row) continue;
    row.title = paramTooltip(p);
  }
}
