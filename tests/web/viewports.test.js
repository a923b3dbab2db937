'use strict';
// The picture at other window sizes and pixel densities: the canvas holds the picture at the
// whole pre-scale for the viewport's device pixels, placed on the 4:3 rectangle in its
// middle, and what the browser composites from it (stretched by its linear filter, black
// bars around it) is the recorded frame at the viewport's device size. Taps there answer the
// dialogue by the row they hit. These runs answer "n" (no music) unless a tap picks a rate.
const test = require('node:test');
const assert = require('node:assert/strict');
const { pathToFileURL } = require('node:url');
const { pageFile, outputDir, capture, framePath } = require('./lib/reference');
const { launch, openShow, awaitState, pressAndAwait } = require('./lib/browser');
const { readPng } = require('./lib/png');
const { comparePage, compareScreen, describeDifference, fitFourThree } = require('./lib/compare');

// The bars are whole CSS pixels wide here: under the browser's emulation of a pixel density
// (these tests' only way to have one) a canvas's layer is placed at whole CSS pixels, where
// a real screen of that density places it at the device pixel the page asks for.
const VIEWPORTS = [
  { name: 'wide 1280x720', viewport: { width: 1280, height: 720 }, scale: 1 },
  { name: 'tall 960x1280', viewport: { width: 960, height: 1280 }, scale: 1 },
  { name: '480x360 at two device pixels a pixel', viewport: { width: 480, height: 360 }, scale: 2 },
  { name: 'a phone, 360x640 at three device pixels a pixel', viewport: { width: 360, height: 640 }, scale: 3 },
];

const deviceSize = (v) => `${v.viewport.width * v.scale}x${v.viewport.height * v.scale}`;

// The 4:3 rectangle of a viewport's device pixels, as 'WxH': the canvas's frames depend on
// nothing else.
function rectangle(v) {
  const [w, h] = deviceSize(v).split('x').map(Number);
  const fit = fitFourThree(w, h);
  return `${fit.width}x${fit.height}`;
}

// The recordings one after another (each runs workers of its own): the canvas's frames once
// for each 4:3 rectangle, the composited frames once for each device size.
function recordings(keys, viewports) {
  let chain = Promise.resolve();
  const queue = (options) => {
    const run = chain.then(() => capture('viewports', keys, options));
    chain = run.catch(() => {});
    return run;
  };
  const canvas = new Map();
  const screen = new Map();
  for (const v of viewports) {
    if (!canvas.has(rectangle(v))) canvas.set(rectangle(v), queue({ prescale: deviceSize(v) }));
    if (!screen.has(deviceSize(v))) screen.set(deviceSize(v), queue({ size: deviceSize(v) }));
  }
  return (v) => ({ canvas: canvas.get(rectangle(v)), screen: screen.get(deviceSize(v)) });
}

function frameAt(reference, key) {
  assert.equal(reference.exit, 0, `the capture tool ended with ${reference.exit}: ${reference.stderr}`);
  const k = reference.trace.keys[key];
  return { frame: readPng(framePath(reference, k.frame)), cursor: k.cursor };
}

test('the picture at other sizes', { timeout: 240000, concurrency: VIEWPORTS.length }, async (t) => {
  const recorded = recordings('n,esc', VIEWPORTS);
  const browser = await launch();
  t.after(() => browser.close());
  const url = pathToFileURL(pageFile).href;

  // The sizes run side by side, each in its own page; each checks the dialogue, then page 1.
  await Promise.all(
    VIEWPORTS.map((v) =>
      t.test(v.name, async () => {
        const dir = outputDir(`viewport-${v.name}`);
        const { page, log } = await openShow(browser, url, { viewport: v.viewport, scale: v.scale });
        const references = recorded(v);
        const [width, height] = deviceSize(v).split('x').map(Number);
        const fit = fitFourThree(width, height);
        const check = async (what, key) => {
          const { frame, cursor } = frameAt(await references.canvas, key);
          const stored = await comparePage(page, frame, { cursor, dir, name: `${what}-canvas` });
          assert.equal(stored.differing, 0, `${what} at ${v.name}, the canvas: ${describeDifference(stored)}`);
          const { canvas } = stored;
          const css = (px) => px / v.scale;
          for (const [got, want, side] of [
            [canvas.cssLeft, css(fit.x), 'left'],
            [canvas.cssTop, css(fit.y), 'top'],
            [canvas.cssWidth, css(fit.width), 'width'],
            [canvas.cssHeight, css(fit.height), 'height'],
          ]) {
            assert.ok(Math.abs(got - want) < 0.02, `the canvas's ${side} is ${got} CSS pixels, not ${want} (the 4:3 rectangle)`);
          }
          const shown = frameAt(await references.screen, key);
          const composited = await compareScreen(page, shown.frame, { cursor: shown.cursor, dir, name: `${what}-screen` });
          assert.equal(composited.differing, 0, `${what} at ${v.name}, as composited: ${describeDifference(composited)}`);
        };
        await awaitState(page, 'key', { timeout: 30000 });
        await check('dialogue', 0);
        await pressAndAwait(page, 'n');
        await check('page-1', 1);
        assert.deepEqual(log.requests, [], 'requests besides the file itself');
        assert.deepEqual(log.errors, [], 'page errors and console errors');
        await page.context().close();
      }),
    ),
  );
});

// Taps at device-pixel density two on a letterboxed screen: a tap on the question's row is
// "y", one on a rate's row that rate; one beside the picture answers no question, and turns
// a text page as a tap on the picture does.
test('taps answer by the row they hit', { timeout: 120000 }, async (t) => {
  const v = { viewport: { width: 640, height: 360 }, scale: 2 }; // the picture at x 80..560
  const rows = capture('taps', 'y,2,esc', { prescale: deviceSize(v) });
  const silent = capture('taps-silent', 'n,space,esc', { prescale: deviceSize(v) });
  const browser = await launch();
  t.after(() => browser.close());
  const url = pathToFileURL(pageFile).href;
  const row = (r) => ((r + 0.5) * 360) / 25; // the middle of text row R, in CSS pixels
  const open = async () => {
    const opened = await openShow(browser, url, { ...v, hasTouch: true, tapSeconds: 1 });
    await awaitState(opened.page, 'key', { timeout: 30000 });
    return opened;
  };
  const tap = async (page, x, y, wanted = 'key') => {
    const before = Number((await page.evaluate(() => document.documentElement.dataset.refreshes)) || 0);
    await page.touchscreen.tap(x, y);
    return awaitState(page, wanted, { after: before });
  };

  await t.test('the question, then the second rate', async () => {
    const dir = outputDir('taps-rates');
    const { page, log } = await open();
    await tap(page, 300, row(1));
    const menu = frameAt(await rows, 1);
    const result = await comparePage(page, menu.frame, { cursor: menu.cursor, dir, name: 'rate-menu' });
    assert.equal(result.differing, 0, `after a tap on the question: ${describeDifference(result)}`);
    await page.touchscreen.tap(120, row(3)); // "2 - 10000Hz"
    const rate = await page.waitForFunction(() => window.__tovraTap.rate || false, null, { timeout: 10000 });
    assert.equal(await rate.jsonValue(), 10000, 'the audio runs at the rate tapped');
    assert.deepEqual(log.errors, [], 'page errors and console errors');
    await page.context().close();
  });

  await t.test('beside the picture', async () => {
    const dir = outputDir('taps-bars');
    const { page, log } = await open();
    await page.touchscreen.tap(40, row(1)); // on the bar at the question's height
    await page.evaluate(() => new Promise((r) => setTimeout(r, 500)));
    const kept = await page.evaluate(() => ({ ...document.documentElement.dataset }));
    assert.deepEqual([kept.state, kept.step], ['key', 'question'], 'a tap beside the question answers nothing');
    await pressAndAwait(page, 'n');
    await tap(page, 600, row(12)); // on the bar beside text page 1
    const page2 = frameAt(await silent, 2);
    const result = await comparePage(page, page2.frame, { dir, name: 'page-2' });
    assert.equal(result.differing, 0, `after a tap on the bar beside page 1: ${describeDifference(result)}`);
    assert.deepEqual(log.errors, [], 'page errors and console errors');
    await page.context().close();
  });
});
