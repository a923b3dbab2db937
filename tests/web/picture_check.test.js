'use strict';
// The picture checks themselves: on the page as it plays, one wrong text cell or one wrong
// scan-out pixel put into its canvas fails both the canvas's exact check and the composited
// one (within its tolerance), where the change is and nowhere else; put back, both pass.
const test = require('node:test');
const assert = require('node:assert/strict');
const { pathToFileURL } = require('node:url');
const { pageFile, outputDir, capture, framePath } = require('./lib/reference');
const { launch, openShow, awaitState, pressAndAwait } = require('./lib/browser');
const { readPng } = require('./lib/png');
const { comparePage, compareScreen, describeDifference } = require('./lib/compare');

// Each changes W x H canvas pixels at (X, Y) (canvas pixels: the picture at its pre-scale,
// 720x400 for the text screen, 960x400 for the graphics modes at 960x720): to a copy of
// another place of the canvas (FROM), or to their inverse colour.
const CHANGES = [
  { name: 'a text cell shows its neighbour\'s character', key: 0, x: 9, y: 16, w: 9, h: 16, from: { x: 18, y: 16 } },
  { name: 'one scan-out pixel of the text screen lights up', key: 0, x: 400, y: 200, w: 1, h: 1 },
  { name: 'one scan-out pixel of the planar picture changes colour', key: 1, x: 480, y: 300, w: 3, h: 1 },
];

test('the picture checks catch one wrong cell or pixel', { timeout: 180000 }, async (t) => {
  const canvasFrames = capture('check-canvas', 'n,esc', { prescale: '960x720' });
  const screenFrames = canvasFrames.then(() => capture('check-screen', 'n,esc', { size: '960x720' }));
  screenFrames.catch(() => {});
  const browser = await launch();
  t.after(() => browser.close());
  const { page } = await openShow(browser, pathToFileURL(pageFile).href);
  await awaitState(page, 'key', { timeout: 30000 });
  const frames = async (key) => {
    const [canvas, screen] = [await canvasFrames, await screenFrames];
    for (const r of [canvas, screen]) assert.equal(r.exit, 0, `the capture tool ended with ${r.exit}: ${r.stderr}`);
    const k = canvas.trace.keys[key];
    return { canvas: readPng(framePath(canvas, k.frame)), screen: readPng(framePath(screen, k.frame)), cursor: k.cursor };
  };
  let atKey = 0;
  for (const change of CHANGES) {
    await t.test(change.name, async () => {
      const dir = outputDir(`check-${change.name}`);
      if (change.key > atKey) {
        await pressAndAwait(page, 'n');
        atKey = change.key;
      }
      const { canvas, screen, cursor } = await frames(change.key);
      const check = async (label) => ({
        stored: await comparePage(page, canvas, { cursor, dir, name: `${label}-canvas` }),
        shown: await compareScreen(page, screen, { cursor, dir, name: `${label}-screen` }),
      });
      const before = await check('before');
      assert.equal(before.stored.differing, 0, `before the change, the canvas: ${describeDifference(before.stored)}`);
      assert.equal(before.shown.differing, 0, `before the change, as composited: ${describeDifference(before.shown)}`);

      // The change, straight into the canvas the page draws on; the program waits for a key
      // and puts nothing until then.
      const saved = await page.evaluate((c) => {
        const context = document.getElementById('screen').getContext('2d');
        const old = context.getImageData(c.x, c.y, c.w, c.h);
        const put = context.getImageData(c.from ? c.from.x : c.x, c.from ? c.from.y : c.y, c.w, c.h);
        if (!c.from) for (let i = 0; i < put.data.length; i++) if (i % 4 !== 3) put.data[i] = 255 - put.data[i];
        context.putImageData(put, c.x, c.y);
        return Array.from(old.data);
      }, change);
      const after = await check('changed');
      const stored = after.stored;
      assert.ok(stored.differing > 0 && stored.differing <= change.w * change.h, `the canvas check: ${describeDifference(stored)}`);
      // Where the composited check sees the change: within the changed canvas pixels' area
      // on the screen (4/3 and 9/5 as wide and high at 960x720 from the text screen's 720x400,
      // 1 and 9/5 from the graphics modes' 960x400), a pixel more around for the filter.
      const sx = 960 / canvas.width;
      const sy = 720 / canvas.height;
      const box = {
        x0: Math.floor(change.x * sx) - 1, x1: Math.ceil((change.x + change.w) * sx) + 1,
        y0: Math.floor(change.y * sy) - 1, y1: Math.ceil((change.y + change.h) * sy) + 1,
      };
      const shown = after.shown;
      assert.ok(shown.differing > 0, `the composited check misses it: ${describeDifference(shown)}`);
      let outside = 0;
      for (let y = 0; y < 720; y++) {
        for (let x = 0; x < 960; x++) {
          const i = (y * 960 + x) * 4;
          let off = 0;
          for (let ch = 0; ch < 3; ch++) off = Math.max(off, Math.abs(shown.screen.rgba[i + ch] - screen.rgba[i + ch]));
          if (off > 2 && !(x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1)) outside++;
        }
      }
      assert.equal(outside, 0, `the composited picture differs beyond the change: ${describeDifference(shown)}`);

      await page.evaluate(([c, data]) => {
        const context = document.getElementById('screen').getContext('2d');
        context.putImageData(new ImageData(new Uint8ClampedArray(data), c.w, c.h), c.x, c.y);
      }, [change, saved]);
      const restored = await check('restored');
      assert.equal(restored.stored.differing, 0, `put back, the canvas: ${describeDifference(restored.stored)}`);
      assert.equal(restored.shown.differing, 0, `put back, as composited: ${describeDifference(restored.shown)}`);
    });
  }
  await page.context().close();
});
