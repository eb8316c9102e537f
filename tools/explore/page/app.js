'use strict';

// The page knows nothing of the camera's fields: it draws what /api/panel says the module
// handed the host's panel service, and shows what the module answers.

const view = {
  sequence: 0,
  pending: new Map(), // field key -> value waiting to be sent
  sending: false,
  overlay: null,
  picture: { width: 0, height: 0 },
};

async function api(path, options = {}) {
  const response = await fetch(path, options);
  const type = response.headers.get('content-type') || '';
  const body = type.includes('json') ? await response.json() : await response.text();
  if (!response.ok) {
    throw new Error(typeof body === 'string' ? body : body.error);
  }
  return body;
}

function say(text, ok = false) {
  const message = document.getElementById('message');
  message.textContent = text;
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

// One editable number: a slider when both limits are known, and a box for exact values.
function numberField(key, field) {
  const step = field.step ?? (field.min !== null && field.max !== null ? (field.max - field.min) / 2000 : 0.01);
  const box = element('input', { type: 'number', min: field.min, max: field.max, step, 'data-key': key, 'aria-label': field.label });
  const row = element('div', { class: 'field', 'data-key': key }, [element('label', {}, [field.label])]);
  if (field.min !== null && field.max !== null) {
    const slider = element('input', { type: 'range', min: field.min, max: field.max, step, 'data-key': key, 'aria-label': field.label });
    slider.addEventListener('input', () => { box.value = slider.value; queue(key, Number(slider.value)); });
    box.addEventListener('change', () => {
      const value = typedValue(box);
      if (value !== null) {
        slider.value = value;
        queue(key, value);
      }
    });
    row.append(slider, box);
  } else {
    box.addEventListener('change', () => {
      const value = typedValue(box);
      if (value !== null) queue(key, value);
    });
    row.append(element('span'), box);
  }
  row.append(element('span', { class: 'range' }, [rangeText(field.min, field.max)]));
  return row;
}

function moduleField(field) {
  if (field.editable) {
    return numberField(`panel/${field.id}`, field);
  }
  return element('div', { class: 'field info', 'data-key': `panel/${field.id}` }, [
    field.label ? element('label', {}, [field.label]) : '',
    element('output', { id: `info-${field.id}` }),
  ]);
}

function buildPanel(description) {
  const byId = new Map(description.panel.fields.map((field) => [field.id, field]));
  const placed = new Set();
  const container = document.getElementById('module-controls');
  for (const group of description.panel.groups) {
    const set = element('fieldset', { 'data-group': group.id });
    for (const id of group.members) {
      if (byId.has(id)) {
        set.append(moduleField(byId.get(id)));
        placed.add(id);
      }
    }
    container.append(set);
  }
  const rest = description.panel.fields.filter((field) => !placed.has(field.id));
  if (rest.length) {
    container.append(element('fieldset', {}, rest.map(moduleField)));
  }
  const scene = document.getElementById('scene-controls');
  scene.append(element('fieldset', {}, description.scene.map((field) => numberField(`scene/${field.name}`, field))));
  view.picture = description.preview;
  const overlay = document.getElementById('overlay');
  overlay.setAttribute('viewBox', `0 0 ${view.picture.width} ${view.picture.height}`);
  if (!description.actions.render) {
    document.getElementById('output-actions').hidden = true;
  }
  const formats = document.getElementById('render-format');
  for (const format of description.actions.formats) {
    formats.append(element('option', { value: format }, [format.toUpperCase()]));
  }
}

function showState(state) {
  for (const [key, value] of Object.entries(state.values)) {
    if (view.pending.has(key)) continue;
    for (const input of document.querySelectorAll(`input[data-key="${key}"]`)) {
      // Channels hold single precision: show the value as the panel would, not its last bits.
      if (document.activeElement !== input) input.value = Number(value.toPrecision(6));
    }
  }
  for (const [id, text] of Object.entries(state.info)) {
    const output = document.getElementById(`info-${id}`);
    if (output) output.textContent = text;
  }
  document.body.dataset.generation = state.generation;
  view.overlay = state.overlay;
  drawOverlay();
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
}

// Sliders move faster than the camera answers: only the newest value of each control waits,
// and one request is in flight at a time.
function queue(key, value) {
  view.pending.set(key, value);
  if (!view.sending) sendPending();
}

async function sendPending() {
  view.sending = true;
  while (view.pending.size) {
    const [key, value] = view.pending.entries().next().value;
    view.pending.delete(key);
    try {
      showState(await api(`/api/${key}`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ value }),
      }));
      say('');
    } catch (error) {
      say(error.message);
      showState(await api('/api/state'));
    }
  }
  view.sending = false;
}

async function followPreview() {
  const image = document.getElementById('preview');
  for (;;) {
    try {
      const response = await fetch(`/api/preview?after=${view.sequence}`);
      if (response.status === 200) {
        const url = URL.createObjectURL(await response.blob());
        await new Promise((resolve) => { image.onload = resolve; image.onerror = resolve; image.src = url; });
        if (image.dataset.url) URL.revokeObjectURL(image.dataset.url);
        image.dataset.url = url;
        view.sequence = Number(response.headers.get('x-sequence'));
        image.dataset.sequence = view.sequence;
        image.dataset.generation = response.headers.get('x-generation');
        image.dataset.samples = response.headers.get('x-samples');
        image.dataset.final = response.headers.get('x-final');
        document.getElementById('samples').textContent = `${image.dataset.samples} samples per pixel`;
      } else if (response.status !== 204) {
        await new Promise((resolve) => setTimeout(resolve, 500));
      }
    } catch (error) {
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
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

async function renderFrame() {
  say('Rendering the full frame…', true);
  try {
    const format = document.getElementById('render-format').value;
    const result = await api(`/api/render?format=${encodeURIComponent(format)}`, { method: 'POST' });
    say(`Written: ${result.file}`, true);
  } catch (error) {
    say(error.message);
  }
}

async function exportStMaps() {
  say('Writing the ST-maps…', true);
  try {
    const result = await api('/api/stmap', { method: 'POST' });
    say(`Written: ${result.file}`, true);
  } catch (error) {
    say(error.message);
  }
}

async function start() {
  buildPanel(await api('/api/panel'));
  showState(await api('/api/state'));
  document.getElementById('save-camera').addEventListener('click', saveCamera);
  document.getElementById('load-camera').addEventListener('change', (event) => loadCamera(event.target));
  document.getElementById('render-frame').addEventListener('click', renderFrame);
  document.getElementById('export-stmap').addEventListener('click', exportStMaps);
  for (const id of ['show-axis', 'show-circle']) {
    document.getElementById(id).addEventListener('change', drawOverlay);
  }
  document.body.dataset.ready = 'true';
  followPreview();
}

start().catch((error) => say(error.message));
