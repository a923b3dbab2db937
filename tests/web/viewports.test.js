'use strict';
// The picture at other window sizes and pixel densities: the canvas covers the viewport at
// device-pixel size, the 4:3 picture in its middle is the recorded frame, the bars are black.
// These runs answer "n" (no music), which needs no audio and reaches the first page.
const test = require('node:test');
const assert = require('node:assert/strict');
const { pathToFileURL } = require('node:url');
const { pageFile, outputDir, capture, framePath } = require('./lib/reference');
const { launch, openShow, awaitState, pressAndAwait } = require('./lib/browser');
const { readPng } = require('./lib/png');
const { comparePage, describeDifference } = require('./lib/compare');

// Each fits a 960x720 device-pixel picture at (x, y).
const VIEWPORTS = [
  { name: 'wide 1280x720', viewport: { width: 1280, height: 720 }, scale: 1, x: 160, y: 0 },
  { name: 'tall 960x1280', viewport: { width: 960, height: 1280 }, scale: 1, x: 0, y: 280 },
  { name: '480x360 at two device pixels a pixel', viewport: { width: 480, height: 360 }, scale: 2, x: 0, y: 0 },
];

test('the picture at other sizes', { timeout: 180000, concurrency: VIEWPORTS.length }, async (t) => {
  const recording = capture('no-music', 'n,esc', { frames: true });
  const browser = await launch();
  t.after(() => browser.close());
  const url = pathToFileURL(pageFile).href;
  const reference = await recording;
  assert.equal(reference.exit, 0, `the capture tool ended with ${reference.exit}: ${reference.stderr}`);
  const [dialogue, page1] = reference.trace.keys.slice(0, 2).map((k) => ({
    frame: readPng(framePath(reference, k.frame)),
    cursor: k.cursor,
  }));

  // The sizes run side by side, each in its own page; each checks the dialogue, then page 1.
  await Promise.all(
    VIEWPORTS.map((v) =>
      t.test(v.name, async () => {
        const dir = outputDir(`viewport-${v.name}`);
        const { page, log } = await openShow(browser, url, { viewport: v.viewport, scale: v.scale });
        const check = async (what, { frame, cursor }) => {
          const result = await comparePage(page, frame, { x: v.x, y: v.y, cursor, dir, name: what });
          const { canvas } = result;
          assert.deepEqual(
            [canvas.width, canvas.height, canvas.cssWidth, canvas.cssHeight],
            [v.viewport.width * v.scale, v.viewport.height * v.scale, v.viewport.width, v.viewport.height],
            'the canvas covers the viewport at device-pixel size',
          );
          assert.equal(result.differing, 0, `${what} at ${v.name}: ${describeDifference(result)}`);
        };
        await awaitState(page, 'key', { timeout: 30000 });
        await check('dialogue', dialogue);
        await pressAndAwait(page, 'n');
        await check('page-1', page1);
        assert.deepEqual(log.requests, [], 'requests besides the file itself');
        assert.deepEqual(log.errors, [], 'page errors and console errors');
        await page.context().close();
      }),
    ),
  );
});
