'use strict';
// Events the page did not expect, as other scripts, extensions and automation send them: keys
// dispatched at the window, the document, a text node or another script's element, pointer
// events with no place. Each key made by script reaches the program as a key, no handler
// throws, and such a key is no gesture: a browser that holds sound until one keeps holding it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { pathToFileURL } = require('node:url');
const { pageFile } = require('./lib/reference');
const { launch, openShow, awaitState, pressAndAwait, devtoolsEvaluator } = require('./lib/browser');

const url = pathToFileURL(pageFile).href;

// Where each key is sent, in the page's own source: an expression giving the event's target.
const TARGETS = {
  window: 'window',
  document: 'document',
  'a text node': "document.body.appendChild(document.createTextNode('another script\\'s text'))",
  "another script's element": "document.body.appendChild(document.createElement('div'))",
  'an SVG element': "document.body.appendChild(document.createElementNS('http://www.w3.org/2000/svg', 'svg'))",
};

// The show played by keys made by script: each key, where it is sent, and the step the
// program reads its next key at (null: the show ends). Enter and Space are sent while the
// page's controls are shown, where a key at a control would press it instead. AUDIO: the
// sound's state that follows (the rate answer made by script is no gesture).
const KEYS = [
  { code: 'KeyY', key: 'y', at: 'window', next: 'rate' },
  { code: 'Digit5', key: '5', at: 'document', next: 'page', audio: 'held' },
  { code: 'Space', key: ' ', at: 'a text node', next: 'page' },
  { code: 'Enter', key: 'Enter', at: "another script's element", next: 'page' },
  { code: 'KeyA', key: 'a', at: 'an SVG element', next: 'page' },
  { code: 'Escape', key: 'Escape', at: 'window', next: null },
];

test('keys sent by script at any target reach the program; no handler throws; no gesture', { timeout: 120000 }, async (t) => {
  const browser = await launch({ extraArgs: ['--autoplay-policy=document-user-activation-required'] });
  t.after(() => browser.close());
  const { page, context, log } = await openShow(browser, url);
  const { look, waitFor } = devtoolsEvaluator(await context.newCDPSession(page));
  const state = () => look('({ ...document.documentElement.dataset, reader: document.getElementById("reader").textContent })');

  await waitFor(`document.documentElement.dataset.state === 'key'`, 30);
  for (const k of KEYS) {
    const before = await state();
    const sent = await look(`(${TARGETS[k.at]}).dispatchEvent(new KeyboardEvent('keydown', ` +
      `{ code: '${k.code}', key: '${k.key}', bubbles: true, cancelable: true }))`);
    assert.equal(typeof sent, 'boolean', `${k.key} at ${k.at} was dispatched`);
    // The next key read: a step of its own, or on the pages a turned page (other lines).
    const reached = k.next
      ? `document.documentElement.dataset.state === 'key' && document.documentElement.dataset.step === '${k.next}' && ` +
        `Number(document.documentElement.dataset.refreshes) > ${before.refreshes} && ` +
        `document.getElementById('reader').textContent !== ${JSON.stringify(before.reader)}`
      : `document.documentElement.dataset.state === 'end'`;
    await waitFor(reached, 30).catch((e) => {
      throw new Error(`${k.key} sent at ${k.at}: ${e.message}; errors ${JSON.stringify(log.errors)}`);
    });
    if (k.audio) await waitFor(`document.documentElement.dataset.audio === '${k.audio}'`, 10);
  }
  assert.equal(await look('document.documentElement.dataset.exit'), '0');
  assert.deepEqual(log.errors, []);
});

test('pointer events with no place, and at targets outside the picture, turn no page and throw nothing', { timeout: 60000 }, async (t) => {
  const browser = await launch();
  t.after(() => browser.close());
  // The picture fills the viewport, so a place read as (0, 0) would be on it.
  const { page, context, log } = await openShow(browser, url, { hasTouch: true });
  await awaitState(page, 'key', { timeout: 30000 });
  await pressAndAwait(page, 'y', 'key');
  await pressAndAwait(page, '5', 'key');
  const { look } = devtoolsEvaluator(await context.newCDPSession(page));
  const reader = () => look('document.getElementById("reader").textContent');
  const before = await reader();
  await look(`(() => {
    const stage = document.getElementById('stage');
    const text = document.body.appendChild(document.createTextNode('x'));
    for (const type of ['pointerdown', 'pointerup', 'dblclick']) {
      for (const target of [stage, window, document, text]) target.dispatchEvent(new Event(type, { bubbles: true }));
    }
    return true;
  })()`);
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await reader(), before, 'still on text page 1: no key was given');
  assert.equal(await look('document.documentElement.dataset.step'), 'page');
  assert.deepEqual(log.errors, []);
});
