// keys.js - the key texts of colour and size over life ("0 FFFFFFFF, .5 3060FFC0" and
// "0 1, .6 1, 1 3"), read into keys and written back compactly, as the plug-in reads
// them (kelOverLife.h): a time 0 to 1 and a value, keys separated by commas.
export const MAX_KEYS = 8;

// [{t, v}] sorted by time (v: 'RRGGBBAA' or a number), [] for an empty text, null for
// a text that is not keys.
export function readKeys(text, kind) {
  if (text.trim() === '') return [];
  const keys = [];
  for (const part of text.split(',')) {
    const m = part.trim().match(/^([-+]?(?:\d+\.?\d*|\.\d+))\s+(\S+)$/);
    if (!m) return null;
    const t = Math.min(1, Math.max(0, Number(m[1])));
    let v = m[2];
    if (kind === 'color') {
      if (!/^([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.test(v)) return null;
      v = (v.length === 6 ? v + 'FF' : v).toUpperCase();
    } else {
      if (!/^[-+]?(\d+\.?\d*|\.\d+)$/.test(v)) return null;
      v = Math.min(1000, Math.max(0, Number(v)));
    }
    keys.push({t, v});
  }
  return keys.sort((a, b) => a.t - b.t);
}

// A time or factor in as few characters as reads back the same to 3 decimals: .25, 1, 0.
function compact(x) {
  const s = String(Math.round(x * 1000) / 1000);
  return s.startsWith('0.') ? s.slice(1) : s;
}

export function writeKeys(keys, kind) {
  return [...keys].sort((a, b) => a.t - b.t)
      .map((k) => compact(k.t) + ' ' + (kind === 'color' ? k.v : compact(k.v))).join(',');
}

// The colour of a gradient at time t, as the plug-in blends it: in the stored values.
export function colourAt(keys, t) {
  if (keys.length === 0) return 'FFFFFFFF';
  if (t <= keys[0].t) return keys[0].v;
  for (let i = 1; i < keys.length; ++i) {
    if (t < keys[i].t) {
      const a = keys[i - 1], b = keys[i], f = (t - a.t) / (b.t - a.t);
      let out = '';
      for (let c = 0; c < 8; c += 2) {
        const x = parseInt(a.v.substr(c, 2), 16), y = parseInt(b.v.substr(c, 2), 16);
        out += Math.round(x + (y - x) * f).toString(16).padStart(2, '0').toUpperCase();
      }
      return out;
    }
  }
  return keys[keys.length - 1].v;
}

// The factor of a size curve at time t.
export function factorAt(keys, t) {
  if (keys.length === 0) return 1;
  if (t <= keys[0].t) return keys[0].v;
  for (let i = 1; i < keys.length; ++i)
    if (t < keys[i].t) return keys[i - 1].v + (keys[i].v - keys[i - 1].v) * (t - keys[i - 1].t) / (keys[i].t - keys[i - 1].t);
  return keys[keys.length - 1].v;
}
