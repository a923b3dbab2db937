'use strict';
// The invitation on a phone (Chromium's mobile emulation: a touch screen at three device
// pixels a CSS pixel, upright and on its side), and by keyboard alone: the answers are
// buttons beside the picture, which stays the recording's; the screen's text is in the
// accessibility tree while shown; the show can be ended by touch.
const test = require('node:test');
const assert = require('node:assert/strict');
const { pathToFileURL } = require('node:url');
const { pageFile, outputDir, capture, framePath } = require('./lib/reference');
const { launch, openShow, awaitState, pageState } = require('./lib/browser');
const { readPng } = require('./lib/png');
const { comparePage, compareScreen, describeDifference, fitFourThree } = require('./lib/compare');
const { sourcePages, readerLines } = require('./lib/phone');

const SCALE = 3;
const ORIENTATIONS = [
  { name: 'portrait', viewport: { width: 390, height: 844 } },
  { name: 'landscape', viewport: { width: 844, height: 390 } },
];
const KEYS = 'y,5,space,esc'; // what the touch runs give: Yes, 22000 Hz, a tap, End
const TITLE = 'Party Invitation by Brastel.';
const QUESTION = 'Do you have a Sound Blaster? (and a 486? |:-)';
const CLOSING = 'Really sorry about the GUS player.I couldn`t finish it. <:-(';
const RATES = [8000, 10000, 12000, 16000, 22000, 28000, 32000];

// Waits until the program reads a key at STEP ("question", "rate", "page") with FIRST_LINE
// (if given) first in the live region.
async function awaitStep(page, step, firstLine = null) {
  try {
    await page.waitForFunction(
      ([s, line]) => {
        const d = document.documentElement.dataset;
        const reader = document.getElementById('reader');
        return (d.state === 'key' && d.step === s && (!line || reader.firstChild?.textContent === line)) ||
          d.state === 'stop' || d.state === 'end';
      },
      [step, firstLine],
      { timeout: 60000, polling: 50 },
    );
  } catch {
    throw new Error(`the page never waited at "${step}": ${JSON.stringify(await pageState(page))}`);
  }
  const state = await pageState(page);
  assert.equal(state.state, 'key', `waiting at "${step}", the page is ${JSON.stringify(state)}`);
}

async function hint(page) {
  return page.evaluate(() => {
    const h = document.getElementById('hint');
    return h.hidden ? '' : h.textContent;
  });
}

// The CSS box of every control shown: { name, x, y, width, height }.
async function controlBoxes(page) {
  const buttons = page.locator('#controls button');
  const boxes = [];
  for (let i = 0; i < (await buttons.count()); i++) {
    const b = buttons.nth(i);
    boxes.push({ name: await b.textContent(), ...(await b.boundingBox()) });
  }
  return boxes;
}

// Controls big enough for a finger, and none over the picture when the bars have room.
function checkControls(boxes, names, viewport) {
  assert.deepEqual(boxes.map((b) => b.name), names, 'the controls shown');
  const fit = fitFourThree(viewport.width, viewport.height);
  for (const b of boxes) {
    assert.ok(b.width >= 44 && b.height >= 44, `"${b.name}" is ${b.width}x${b.height} CSS px`);
    const overlaps = b.x < fit.x + fit.width && b.x + b.width > fit.x && b.y < fit.y + fit.height && b.y + b.height > fit.y;
    assert.ok(!overlaps, `"${b.name}" at ${JSON.stringify(b)} lies over the picture ${JSON.stringify(fit)}`);
    assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.width <= viewport.width && b.y + b.height <= viewport.height,
      `"${b.name}" at ${JSON.stringify(b)} is on the screen`);
  }
}

test('the invitation on a phone', { timeout: 240000, concurrency: ORIENTATIONS.length + 2 }, async (t) => {
  const browser = await launch();
  t.after(() => browser.close());
  const url = pathToFileURL(pageFile).href;
  const pages = sourcePages();

  const touchRun = (o) => t.test(`${o.name}: answered, read, turned and ended by touch`, async (st) => {
    const dir = outputDir(`phone-${o.name}`);
    const device = { width: o.viewport.width * SCALE, height: o.viewport.height * SCALE };
    const fit = fitFourThree(device.width, device.height);
    const { page, log, context } = await openShow(browser, url, { viewport: o.viewport, scale: SCALE, mobile: true, tapSeconds: 2 });
    st.after(() => context.close());
    // The canvas's frames: the pre-scale follows from the 4:3 rectangle alone, so an area as
    // wide and at most as high as the capture tool takes (2160) gives this one's. The
    // composited frames where the tool can make them at the whole device size.
    const area = `${device.width}x${Math.min(device.height, 2160)}`;
    const reference = await capture(`phone-${o.name}`, KEYS, { frames: true, prescale: area });
    assert.equal(reference.exit, 0, `the capture tool ended with ${reference.exit}: ${reference.stderr}`);
    const screenSize = `${device.width}x${device.height}`;
    const scaled = device.height <= 2160 ? await capture(`phone-${o.name}-screen`, KEYS, { frames: true, size: screenSize }) : null;
    if (scaled) assert.equal(scaled.exit, 0, `the capture tool ended with ${scaled.exit}: ${scaled.stderr}`);
    const sameAsRecording = async (what, { frame, cursor }) => {
      const stored = await comparePage(page, readPng(framePath(reference, frame)), { cursor, dir, name: `${what}-canvas` });
      assert.equal(stored.differing, 0, `${what} in ${o.name}, the canvas: ${describeDifference(stored)}`);
      const { canvas } = stored;
      for (const [got, want, side] of [
        [canvas.cssLeft, fit.x, 'left'], [canvas.cssTop, fit.y, 'top'],
        [canvas.cssWidth, fit.width, 'width'], [canvas.cssHeight, fit.height, 'height'],
      ]) {
        assert.ok(Math.abs(got - want / SCALE) < 0.02, `the canvas's ${side} is ${got} CSS pixels, not ${want / SCALE} (the 4:3 rectangle)`);
      }
      if (scaled) {
        const shown = await compareScreen(page, readPng(framePath(scaled, frame)), { cursor, dir, name: `${what}-screen` });
        assert.equal(shown.differing, 0, `${what} in ${o.name}, as composited: ${describeDifference(shown)}`);
      }
    };
    const middle = { x: o.viewport.width / 2, y: o.viewport.height / 2 };

    // The question: its lines readable, its answers as buttons, the picture the recording's.
    await awaitStep(page, 'question');
    await sameAsRecording('dialogue', reference.trace.keys[0]);
    assert.deepEqual(await readerLines(page), [TITLE, QUESTION]);
    checkControls(await controlBoxes(page), ['Yes, with music', 'No'], o.viewport);
    assert.match(await hint(page), /Yes, with music/);
    await page.screenshot({ path: `${dir}/1-question.png` });

    // A tap in the middle of the picture answers nothing.
    await page.touchscreen.tap(middle.x, middle.y);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 500)));
    const kept = await pageState(page);
    assert.deepEqual([kept.state, kept.step], ['key', 'question'], 'a stray tap keeps the question');

    // Yes, then a rate button per line of the menu; 22000 Hz starts the music at that rate.
    await page.getByRole('button', { name: 'Yes, with music' }).tap();
    await awaitStep(page, 'rate');
    assert.deepEqual(await readerLines(page), [TITLE, QUESTION, ...RATES.map((r, i) => `${i + 1} - ${r}Hz`)]);
    checkControls(await controlBoxes(page), RATES.map((r) => `${r} Hz`), o.viewport);
    assert.match(await hint(page), /mixing rate/);
    await page.screenshot({ path: `${dir}/2-rate.png` });
    await page.getByRole('group', { name: 'Mixing rate' }).getByRole('button', { name: '22000 Hz' }).tap();
    assert.equal(await hint(page), '', 'the rate\'s hint goes with the answer');
    await page.waitForFunction(() => window.__tovraTap.frames > 0, null, { timeout: 20000, polling: 100 })
      .catch(async () => assert.fail(`no sound reached the destination: ${JSON.stringify(await page.evaluate(() => window.__tovraTap))}`));
    const audio = await page.evaluate(() => ({ rate: window.__tovraTap.rate, frames: window.__tovraTap.frames }));
    assert.equal(audio.rate, 22000, 'the audio runs at the chosen rate');

    // Page 1: the recording's picture, its lines readable, End beside it; a tap turns it.
    await awaitStep(page, 'page', pages[0][0]);
    await sameAsRecording('page-1', reference.trace.keys[2]);
    assert.deepEqual(await readerLines(page), pages[0], 'page 1 in the accessibility tree');
    checkControls(await controlBoxes(page), ['End'], o.viewport);
    assert.match(await hint(page), /turn the page/);
    await page.screenshot({ path: `${dir}/3-page-1.png` });
    await page.touchscreen.tap(middle.x, middle.y);
    await awaitStep(page, 'page', pages[1][0]);
    assert.deepEqual(await readerLines(page), pages[1], 'page 2 in the accessibility tree');
    assert.equal(await hint(page), '', 'the hint goes once a page has been turned');
    checkControls(await controlBoxes(page), ['End'], o.viewport);
    await page.screenshot({ path: `${dir}/4-page-2.png` });

    // End: the closing line, on the canvas and readable, and status 0.
    await page.getByRole('button', { name: 'End the show' }).tap();
    assert.equal(await page.locator('#controls button').count(), 0, 'the controls go with End');
    await awaitState(page, 'end', { timeout: 60000 });
    const end = await pageState(page);
    assert.equal(end.exit, '0');
    await sameAsRecording('closing-line', { frame: reference.trace.lastFrame, cursor: reference.trace.lastCursor });
    assert.deepEqual(await readerLines(page), [CLOSING]);
    await page.screenshot({ path: `${dir}/5-end.png` });
    assert.deepEqual(log.requests, [], 'requests besides the file itself');
    assert.deepEqual(log.errors, [], 'page errors and console errors');
  });

  // With the keyboard alone: Tab reaches the answers, Enter gives them; the focus follows
  // from the question's buttons to the rates'.
  const keyboardRun = () => t.test('by keyboard alone: Tab and Enter', async (st) => {
    const { page, log, context } = await openShow(browser, url, { tapSeconds: 2 });
    st.after(() => context.close());
    const focused = () => page.evaluate(() => document.activeElement?.textContent || document.activeElement?.tagName);
    await awaitStep(page, 'question');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'Yes, with music');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'No');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    await awaitStep(page, 'rate');
    assert.equal(await focused(), '8000 Hz', 'the focus moves on to the rates');
    for (let i = 0; i < 4; i++) await page.keyboard.press('Tab');
    assert.equal(await focused(), '22000 Hz');
    // A key the menu ignores is read again at the same menu: the focus stays where it is.
    await page.keyboard.press('x');
    await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
    assert.equal((await pageState(page)).step, 'rate');
    assert.equal(await focused(), '22000 Hz', 'the focus after an ignored key');
    await page.keyboard.press('Enter');
    await awaitStep(page, 'page', pages[0][0]);
    assert.equal(await page.evaluate(() => window.__tovraTap.rate), 22000, 'the audio runs at the chosen rate');
    await page.keyboard.press('Space');
    await awaitStep(page, 'page', pages[1][0]);
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'End');
    await page.keyboard.press('Enter');
    await awaitState(page, 'end', { timeout: 60000 });
    assert.equal((await pageState(page)).exit, '0');
    assert.deepEqual(log.errors, [], 'page errors and console errors');
  });

  // "No" by touch: the show without music, as the "n" key gives it.
  const silentRun = () => t.test('portrait: "No" gives the show without music', async (st) => {
    const { page, log, context } = await openShow(browser, url, { viewport: ORIENTATIONS[0].viewport, scale: SCALE, mobile: true, tapSeconds: 2 });
    st.after(() => context.close());
    await awaitStep(page, 'question');
    await page.getByRole('button', { name: 'No music' }).tap();
    await awaitStep(page, 'page', pages[0][0]);
    assert.equal(await page.evaluate(() => window.__tovraTap.connections), 0, 'nothing is connected to an audio destination');
    await page.getByRole('button', { name: 'End the show' }).tap();
    await awaitState(page, 'end', { timeout: 60000 });
    assert.equal((await pageState(page)).exit, '0');
    assert.deepEqual(log.errors, [], 'page errors and console errors');
  });

  await Promise.all([...ORIENTATIONS.map(touchRun), keyboardRun(), silentRun()]);
});
