// api.js - talking to the studio's server: JSON requests and answers, a run's binary
// body, the textures.
//
// A run answers one binary body: its JSON's byte count (uint32, little-endian), the
// JSON padded with spaces to a multiple of four bytes, then the draws, one record per
// sprite (RECORD_BYTES each), read where they lie in the ArrayBuffer.

export const RECORD_BYTES = 28;  // x y z size angle (float32), colour (uint32 ARGB), shader index (uint32)

async function answer(res, read) {
  const type = res.headers.get('Content-Type') || '';
  if (type.startsWith('application/json')) {
    const data = await res.json();
    if (!res.ok) throw Object.assign(new Error(data.error || ('HTTP ' + res.status)), {parameter: data.parameter});
    return data;
  }
  if (!res.ok) throw new Error('HTTP ' + res.status);
  return read(res);
}

function post(path, body) {
  return fetch(path, {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(body)});
}

// A GET without a body, a POST with one; the answer as JSON, or as a blob when it is not JSON.
// A refusal throws its message, with the value it is about (parameter) when it names one.
export async function api(path, body) {
  const res = await (body === undefined ? fetch(path) : post(path, body));
  return {data: await answer(res, (r) => r.blob()), res};
}

// One run of the flight: the frames and everything about them, the draws as a DataView.
export async function fetchRun(request) {
  const buffer = await answer(await post('/api/run', request), (r) => r.arrayBuffer());
  const length = new DataView(buffer).getUint32(0, true);
  const run = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 4, length)));
  run.draws = new DataView(buffer, 4 + length, run.drawCount * RECORD_BYTES);
  return run;
}

// The picture a shader name is drawn with, and whether it adds light.
export async function fetchTexture(name) {
  const res = await fetch('/api/texture?name=' + encodeURIComponent(name));
  if (!res.ok) throw new Error('texture ' + name + ': HTTP ' + res.status);
  return {image: await createImageBitmap(await res.blob()), additive: res.headers.get('X-Additive') === '1'};
}
