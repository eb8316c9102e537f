'use strict';

// The page knows nothing of the camera's fields: it draws what /api/panel says the module
// handed the host's panel service, and shows what the module answers.

const TOKEN_HEADER = 'X-Explorer-Token';

const view = {
  sequence: 0,
  session: null,
  online: true,
  pending: new Map(), // field key -> value waiting to be sent
  sending: false,
  overlay: null,
  picture: { width: 0, height: 0 },
  sliders: new Map(), // field key -> how its slider maps to the value
  focal: null, // the focal length box beside the module's focal-length line, when there is one
  outline: null, // the undistorted frame's edge in the picture, when shown
  outlineWanted: false, // the camera changed since the outline was asked for
  outlineBusy: false,
};

// The session's secret comes in the printed address; the page keeps it for reloads and takes it
// out of the address bar.
const token = (() => {
  const fromAddress = new URLSearchParams(location.search).get('token');
  if (fromAddress) {
    sessionStorage.setItem('explorer-token', fromAddress);
    history.replaceState(null, '', location.pathname);
  }
  return sessionStorage.getItem('explorer-token') || '';
})();

class Offline extends Error {}

async function api(path, options = {}) {
  let response;
  try {
    response = await fetch(path, { ...options, headers: { ...(options.headers || {}), [TOKEN_HEADER]: token } });
  } catch (error) {
    connectionLost();
    throw new Offline('the explorer does not answer');
  }
  const type = response.headers.get('content-type') || '';
  const body = type.includes('json') ? await response.json() : await response.text();
  if (!response.ok) {
    if (response.status === 403 && body.refused === 'access') tokenRefused();
    throw new Error(typeof body === 'string' ? body : body.error);
  }
  return body;
}

function post(path, body) {
  return api(path, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
}

function say(text, ok = false, ...extra) {
  const message = document.getElementById('message');
  message.replaceChildren(text, ...extra);
  message.className = ok ? 'ok' : '';
}

function element(tag, attributes = {}, children = []) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value !== null && value !== undefined) {
      node.setAttribute(name, value);
    }
  }
  node.append(...children);
  return node;
}

function rangeText(min, max) {
  const show = (value) => Number(value.toPrecision(4));
  if (min !== null && max !== null) return `${show(min)} … ${show(max)}`;
  if (min !== null) return `≥ ${show(min)}`;
  if (max !== null) return `≤ ${show(max)}`;
  return '';
}

// A box being cleared or holding no number sends nothing: an empty box is not a zero.
function typedValue(box) {
  return box.value.trim() === '' || !Number.isFinite(Number(box.value)) ? null : Number(box.value);
}

const round = (value, digits) => Number(value.toPrecision(digits));

function linearScale(min, max, step) {
  return { min, max, step, toSlider: (v) => v, fromSlider: (s) => s };
}

function logScale(low, high, digits) {
  return {
    min: Math.log10(low), max: Math.log10(high), step: 0.001,
    toSlider: (v) => Math.log10(Math.max(v, low)),
    fromSlider: (s) => round(10 ** s, digits),
  };
}

// F-numbers in thirds of a stop: each stop halves the light, so N grows by √2.
function stopScale(low, high) {
  const stops = (n) => 2 * Math.log2(n);
  return {
    min: stops(low), max: stops(high), step: 1 / 3,
    toSlider: stops,
    fromSlider: (s) => round(2 ** (s / 2), 2),
  };
}

// A slider covers the values people use; the box beside it takes the whole range the module
// (or the explorer, for the scene camera) allows.
function sliderScale(key, field) {
  const within = (low, high) => [Math.max(field.min ?? low, low), Math.min(field.max ?? high, high)];
  if (key === 'scene/focus_distance') return logScale(...within(0.1, 100), 3);
  if (key === 'scene/f_stop') return stopScale(...within(1, 22));
  if (field.min !== null && field.max === null && field.min >= 0) return logScale(...within(0.25, 16), 3);
  if (field.min === null || field.max === null) return null;
  // Percent fields reaching past ±100 % (film shifts) are used within ±50 %.
  if (field.scale === 100 && field.min < -100 && field.max > 100) return linearScale(-50, 50, 0.5);
  const step = field.step ?? (field.max - field.min) / 2000;
  return linearScale(field.min, field.max, step);
}

function boxStep(field, scale) {
  if (field.step) return field.step;
  if (scale) return round((scale.fromSlider(scale.max) - scale.fromSlider(scale.min)) / 200, 1);
  return 0.1;
}

// Arrow keys step the focused control, ten times as far with Shift; a slider keeps the
// browser's own steps without Shift, a box keeps left and right for its caret.
function stepWithKeys(input, step, onStep) {
  const directions = input.type === 'range'
    ? { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 }
    : { ArrowUp: 1, ArrowDown: -1 };
  input.addEventListener('keydown', (event) => {
    const direction = directions[event.key];
    if (!direction || (input.type === 'range' && !event.shiftKey)) return;
    event.preventDefault();
    onStep(direction * step * (event.shiftKey ? 10 : 1));
  });
}

let fieldCount = 0;

// One editable number: a slider where a useful range is known, and a box for exact values.
function numberField(key, field) {
  const id = `field-${++fieldCount}`;
  const scale = sliderScale(key, field);
  const step = boxStep(field, scale);
  const box = element('input', { type: 'number', id, min: field.min, max: field.max, step: 'any', 'data-key': key });
  const row = element('div', { class: 'field', 'data-key': key }, [element('label', { for: id }, [field.label])]);
  const send = (value) => {
    box.value = value;
    if (slider) slider.value = scale.toSlider(value);
    queue(key, value);
  };
  let slider = null;
  if (scale) {
    view.sliders.set(key, scale);
    slider = element('input', { type: 'range', min: scale.min, max: scale.max, step: scale.step, 'data-key': key, 'aria-label': field.label });
    slider.addEventListener('input', () => {
      const value = scale.fromSlider(Number(slider.value));
      box.value = value;
      queue(key, value);
    });
    stepWithKeys(slider, scale.step, (delta) => {
      slider.value = Number(slider.value) + delta;
      slider.dispatchEvent(new Event('input'));
    });
    row.append(slider, box);
  } else {
    row.append(element('span'), box);
  }
  box.addEventListener('change', () => {
    const value = typedValue(box);
    if (value !== null) send(value);
  });
  stepWithKeys(box, step, (delta) => send(round((typedValue(box) ?? 0) + delta, 10)));
  row.append(element('span', { class: 'range' }, [rangeText(field.min, field.max)]));
  return row;
}

function moduleField(field) {
  if (field.editable) {
    return numberField(`panel/${field.id}`, field);
  }
  const row = element('div', { class: 'field info', 'data-key': `panel/${field.id}` });
  const output = element('output', { id: `info-${field.id}` });
  row.append(field.label ? element('label', { for: output.id }, [field.label]) : '', output);
  return row;
}

function groupTitle(fields) {
  return fields.map((field) => field.label).filter(Boolean).join(' & ') || 'Lens';
}

function buildPanel(description) {
  const byId = new Map(description.panel.fields.map((field) => [field.id, field]));
  const placed = new Set();
  const container = document.getElementById('module-controls');
  const addGroup = (fields, title) => {
    const set = element('fieldset', {}, [element('legend', {}, [title]), ...fields.map(moduleField)]);
    container.append(set);
    return set;
  };
  for (const group of description.panel.groups) {
    const fields = group.members.filter((id) => byId.has(id)).map((id) => byId.get(id));
    fields.forEach((field) => placed.add(field.id));
    const set = addGroup(fields, groupTitle(fields));
    set.dataset.group = group.id;
    offerFocalLength(set, fields);
  }
  const rest = description.panel.fields.filter((field) => !placed.has(field.id));
  if (rest.length) addGroup(rest, 'More');
  const scene = document.getElementById('scene-controls');
  scene.append(element('fieldset', {}, [element('legend', {}, ['Host camera']),
    ...description.scene.map((field) => numberField(`scene/${field.name}`, field))]));
  view.picture = description.preview;
  const picture = document.getElementById('picture');
  const { width, height } = description.film;
  picture.style.setProperty('--film-aspect', `${width} / ${height}`);
  picture.style.setProperty('--film-aspect-number', width / height);
  picture.style.setProperty('--preview-width', `${view.picture.width}px`);
  document.getElementById('overlay').setAttribute('viewBox', `0 0 ${view.picture.width} ${view.picture.height}`);
  if (!description.actions.render) {
    document.getElementById('output-actions').hidden = true;
  }
  const formats = document.getElementById('render-format');
  for (const format of description.actions.formats) {
    formats.append(element('option', { value: format }, [format.toUpperCase()]));
  }
}

// Where a group holds one editable field beside a read-only line that the module words as a
// length in mm (the zoom factor and its focal length), the length becomes editable too: the page
// learns the ratio between the two from the module's own answers.
function offerFocalLength(set, fields) {
  const editable = fields.filter((field) => field.editable);
  const lines = fields.filter((field) => !field.editable);
  if (editable.length !== 1 || lines.length !== 1) return;
  const box = element('input', { type: 'number', id: `focal-${lines[0].id}`, min: 0, step: 'any', 'data-focal': lines[0].id });
  const row = element('div', { class: 'field', hidden: '' }, [
    element('label', { for: box.id }, ['Focal length (mm)']), element('span'), box]);
  set.append(row);
  view.focal = { box, row, key: `panel/${editable[0].id}`, line: lines[0].id, ratio: null };
  const send = (mm) => {
    if (view.focal.ratio) queue(view.focal.key, round(mm / view.focal.ratio, 6));
  };
  box.addEventListener('change', () => {
    const mm = typedValue(box);
    if (mm !== null) send(mm);
  });
  stepWithKeys(box, 1, (delta) => send((typedValue(box) ?? 0) + delta));
}

function showFocalLength(state) {
  const focal = view.focal;
  if (!focal) return;
  const text = state.info[focal.line] ?? '';
  const match = /(-?[\d.]+)\s*mm/.exec(text);
  const factor = state.values[focal.key];
  if (!match) return;
  focal.row.hidden = false;
  const mm = Number(match[1]);
  if (factor > 0 && mm > 0) focal.ratio = mm / factor;
  if (!beingEdited(focal.box)) focal.box.value = mm;
}

// An answer must not overwrite what the user is typing or dragging.
function beingEdited(input) {
  return input.type === 'range' ? document.activeElement === input : input.dataset.editing === 'true';
}

document.addEventListener('input', (event) => {
  if (event.target.type === 'number') event.target.dataset.editing = 'true';
});
for (const type of ['change', 'focusout']) {
  document.addEventListener(type, (event) => delete event.target.dataset.editing);
}

function showState(state) {
  for (const [key, value] of Object.entries(state.values)) {
    if (view.pending.has(key)) continue;
    for (const input of document.querySelectorAll(`input[data-key="${key}"]`)) {
      if (beingEdited(input)) continue;
      // Channels hold single precision: show the value as the panel would, not its last bits.
      input.value = input.type === 'range' ? view.sliders.get(key).toSlider(value) : round(value, 6);
      input.removeAttribute('aria-invalid');
    }
  }
  for (const [id, text] of Object.entries(state.info)) {
    const output = document.getElementById(`info-${id}`);
    if (output) output.textContent = text;
  }
  showFocalLength(state);
  showLensEffects(state.lensEffects);
  document.body.dataset.generation = state.generation;
  view.overlay = state.overlay;
  drawOverlay();
  followOutline();
}

// The outline is asked for again after each change, one request at a time.
async function followOutline() {
  if (!document.getElementById('show-outline').checked) {
    view.outline = null;
    return;
  }
  view.outlineWanted = true;
  if (view.outlineBusy) return;
  view.outlineBusy = true;
  while (view.outlineWanted && view.online) {
    view.outlineWanted = false;
    try {
      view.outline = (await api('/api/outline')).outline;
    } catch (error) {
      view.outline = null;
    }
    drawOverlay();
  }
  view.outlineBusy = false;
}

// While the preview shows the lens without its effects, the lens stays as set: its controls and
// whatever would load or write it wait.
function showLensEffects(shown) {
  document.getElementById('lens-effects-off').checked = !shown;
  document.body.dataset.lensEffects = shown ? 'on' : 'off';
  if (!view.online) return;
  const held = document.querySelectorAll('#module-controls input, #reset-lens, #load-camera, #output-actions button, #output-actions select');
  for (const control of held) control.disabled = !shown;
}

async function toggleLensEffects(event) {
  try {
    showState(await post('/api/lens_effects', { value: event.target.checked ? 0 : 1 }));
  } catch (error) {
    say(error.message);
  }
}

function drawOverlay() {
  const svg = document.getElementById('overlay');
  svg.replaceChildren();
  if (!view.overlay) return;
  const { width, height } = view.picture;
  const x = view.overlay.axis[0] * width;
  const y = view.overlay.axis[1] * height;
  const ns = 'http://www.w3.org/2000/svg';
  const add = (tag, attributes) => {
    const node = document.createElementNS(ns, tag);
    for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
    svg.append(node);
  };
  if (document.getElementById('show-axis').checked) {
    add('line', { id: 'axis-h', x1: x - 12, y1: y, x2: x + 12, y2: y });
    add('line', { id: 'axis-v', x1: x, y1: y - 12, x2: x, y2: y + 12 });
  }
  if (document.getElementById('show-circle').checked) {
    add('circle', { id: 'still-circle', cx: x, cy: y, r: view.overlay.radius * height });
  }
  if (view.outline && document.getElementById('show-outline').checked) {
    const points = view.outline.map(([u, v]) => `${u * width},${v * height}`).join(' ');
    add('polyline', { id: 'undistorted-outline', points });
  }
}

// Sliders move faster than the camera answers: only the newest value of each control waits,
// and one request is in flight at a time.
function queue(key, value) {
  view.pending.set(key, value);
  if (!view.sending) sendPending();
}

function markInvalid(key, invalid) {
  for (const input of document.querySelectorAll(`input[type=number][data-key="${key}"]`)) {
    if (invalid) input.setAttribute('aria-invalid', 'true');
    else input.removeAttribute('aria-invalid');
  }
}

async function sendPending() {
  view.sending = true;
  document.body.dataset.sending = 'true';
  while (view.pending.size && view.online) {
    const [key, value] = view.pending.entries().next().value;
    view.pending.delete(key);
    try {
      showState(await post(`/api/${key}`, { value }));
      markInvalid(key, false);
      say('');
    } catch (error) {
      if (error instanceof Offline) break;
      say(error.message);
      markInvalid(key, true);
      await api('/api/state').then(showState, () => {});
    }
  }
  view.sending = false;
  document.body.dataset.sending = 'false';
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function showPicture(response) {
  const image = document.getElementById('preview');
  const url = URL.createObjectURL(await response.blob());
  await new Promise((resolve) => { image.onload = resolve; image.onerror = resolve; image.src = url; });
  if (image.dataset.url) URL.revokeObjectURL(image.dataset.url);
  image.dataset.url = url;
  view.sequence = Number(response.headers.get('x-sequence'));
  for (const name of ['sequence', 'generation', 'samples', 'final']) {
    image.dataset[name] = response.headers.get(`x-${name}`);
  }
  const empty = response.headers.get('x-empty') === '1';
  document.getElementById('picture').dataset.empty = empty ? '1' : '0';
  document.getElementById('no-picture').hidden = !empty;
  document.getElementById('samples').textContent = `${image.dataset.samples} samples per pixel`;
}

async function followPreview() {
  for (;;) {
    if (!view.online) {
      await pause(250);
      continue;
    }
    try {
      const response = await fetch(`/api/preview?after=${view.sequence}`);
      if (response.status === 200) {
        await showPicture(response);
      } else if (response.status !== 204) {
        await pause(500);
      }
    } catch (error) {
      connectionLost();
    }
  }
}

function setControlsEnabled(enabled) {
  for (const control of document.querySelectorAll('#panel input, #panel button, #panel select, #lens-effects-off')) {
    control.disabled = !enabled;
  }
}

function showConnection(text) {
  const banner = document.getElementById('connection');
  banner.textContent = text;
  banner.hidden = !text;
  document.body.dataset.connection = text ? 'lost' : 'ok';
}

// The server went away: the controls wait until it answers again.
function connectionLost() {
  if (!view.online) return;
  view.online = false;
  setControlsEnabled(false);
  showConnection('The explorer stopped answering; waiting for it to come back…');
  reconnect();
}

function tokenRefused() {
  view.online = false;
  setControlsEnabled(false);
  showConnection(token
    ? 'The explorer was restarted with a new session: open the address it printed (http://…/?token=…).'
    : 'This page was opened without its session token: open the address the explorer printed (http://…/?token=…).');
}

async function reconnect() {
  for (;;) {
    await pause(1000);
    let session;
    try {
      const response = await fetch('/api/session', { headers: { [TOKEN_HEADER]: token } });
      session = await response.json();
    } catch (error) {
      continue;
    }
    if (!session.tokenValid) {
      tokenRefused();
      return;
    }
    // A restarted server counts its pictures afresh and holds its own camera.
    if (session.session !== view.session) view.sequence = 0;
    view.session = session.session;
    view.pending.clear();
    view.online = true;
    setControlsEnabled(true);
    showState(await api('/api/state'));
    showConnection('');
    return;
  }
}

async function saveCamera() {
  try {
    const text = await api('/api/camera');
    const link = element('a', { href: URL.createObjectURL(new Blob([text], { type: 'text/plain' })), download: 'camera.vcam' });
    document.body.append(link);
    link.click();
    link.remove();
    say('Camera saved as camera.vcam', true);
  } catch (error) {
    say(error.message);
  }
}

async function loadCamera(input) {
  const file = input.files[0];
  if (!file) return;
  try {
    showState(await api('/api/camera', { method: 'POST', headers: { 'content-type': 'text/plain' }, body: await file.text() }));
    say(`Camera loaded from ${file.name}`, true);
  } catch (error) {
    say(`${file.name}: ${error.message}`);
  }
  input.value = '';
}

async function resetLens() {
  try {
    showState(await post('/api/reset', {}));
    say('Lens reset to the module\'s defaults', true);
  } catch (error) {
    say(error.message);
  }
}

function downloadLink(file) {
  return element('a', { href: `/api/output/${encodeURIComponent(file)}`, download: file, id: 'download' }, ['Download']);
}

async function renderFrame() {
  say('Rendering the full frame…', true);
  try {
    const format = document.getElementById('render-format').value;
    const result = await api(`/api/render?format=${encodeURIComponent(format)}`, { method: 'POST' });
    say(`Written: ${result.file} `, true, downloadLink(result.file));
  } catch (error) {
    say(error.message);
  }
}

async function exportStMaps() {
  say('Writing the ST-maps…', true);
  try {
    const result = await api('/api/stmap', { method: 'POST' });
    say(`Written: ${result.file} `, true, downloadLink(result.file));
  } catch (error) {
    say(error.message);
  }
}

// A click on the preview focuses on the surface under the pointer, as live view does.
async function focusAtClick(event) {
  if (!view.online) return;
  const image = event.currentTarget;
  const x = event.offsetX / image.clientWidth;
  const y = event.offsetY / image.clientHeight;
  try {
    showState(await post('/api/focus', { x, y }));
    say('');
  } catch (error) {
    say(error.message);
  }
}

async function start() {
  view.session = (await api('/api/session')).session;
  buildPanel(await api('/api/panel'));
  showState(await api('/api/state'));
  document.getElementById('save-camera').addEventListener('click', saveCamera);
  document.getElementById('load-camera').addEventListener('change', (event) => loadCamera(event.target));
  document.getElementById('reset-lens').addEventListener('click', resetLens);
  document.getElementById('render-frame').addEventListener('click', renderFrame);
  document.getElementById('export-stmap').addEventListener('click', exportStMaps);
  document.getElementById('preview').addEventListener('click', focusAtClick);
  document.getElementById('lens-effects-off').addEventListener('change', toggleLensEffects);
  for (const id of ['show-axis', 'show-circle']) {
    document.getElementById(id).addEventListener('change', drawOverlay);
  }
  document.getElementById('show-outline').addEventListener('change', () => { drawOverlay(); followOutline(); });
  document.body.dataset.ready = 'true';
  followPreview();
}

start().catch((error) => say(error.message));
