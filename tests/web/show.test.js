'use strict';
// The whole show with music, opened from disk as a user double-clicks it: every picture the
// user waits at equals the headless recording of the same keys, the canvas pixel for pixel
// and what the browser composites from it within the filter's rounding, the first
// five seconds that reach the audio destination equal the headless WAV sample for sample,
// and the page makes no request and no error on the way.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { pageFile, outputDir, capture, framePath } = require('./lib/reference');
const { launch, openShow, awaitState, pressAndAwait, pageState } = require('./lib/browser');
const { readPng } = require('./lib/png');
const { comparePage, compareScreen, describeDifference } = require('./lib/compare');
const { compareMusic, describeMusicGap } = require('./lib/music');

const KEYS = 'y,5,space*5,esc';
const MUSIC_SECONDS = 5;

// What the user does, key by key: the page state that follows and the picture it shows
// (the recorded frame on screen when the program read key K, or the last one).
const STEPS = [
  { name: 'the dialogue', press: null, state: 'key', frame: { key: 0 } },
  { name: 'the rate menu', press: 'y', state: 'key', frame: { key: 1 } },
  { name: 'text page 1', press: '5', state: 'key', frame: { key: 2 } },
  { name: 'text page 2', press: 'Space', state: 'key', frame: { key: 3 } },
  { name: 'text page 3', press: 'Space', state: 'key', frame: { key: 4 } },
  { name: 'text page 4', press: 'Space', state: 'key', frame: { key: 5 } },
  { name: 'text page 5', press: 'Space', state: 'key', frame: { key: 6 } },
  { name: 'text page 6', press: 'Space', state: 'key', frame: { key: 7 } },
  { name: 'the closing line', press: 'Escape', state: 'end', frame: { last: true } },
];

test('the show with music, opened from disk', { timeout: 240000 }, async (t) => {
  const dir = outputDir('show-from-disk');
  // The canvas's frames (at the pre-scale for 960x720) with the music, then the frames at
  // 960x720 as composited: one recording after the other, each runs workers of its own.
  const recording = capture('show-with-music', KEYS, { frames: true, wav: true, prescale: '960x720' });
  const composited = recording.then(() => capture('show-composited', KEYS, { frames: true }));
  composited.catch(() => {}); // a failed recording fails the steps that wait for it
  const browser = await launch();
  t.after(() => browser.close());
  const url = pathToFileURL(pageFile).href;
  const { page, log } = await openShow(browser, url, { tapSeconds: 40 });
  const reference = await recording;
  assert.equal(reference.exit, 0, `the capture tool ended with ${reference.exit}: ${reference.stderr}`);
  assert.equal(reference.trace.keys.length, 8, 'the recording reads eight keys');

  for (const step of STEPS) {
    await t.test(`${step.name} equals the recording`, async (st) => {
      const state = step.press
        ? await pressAndAwait(page, step.press, step.state)
        : await awaitState(page, step.state, { timeout: 30000 });
      const { frame, cursor } = step.frame.last
        ? { frame: reference.trace.lastFrame, cursor: reference.trace.lastCursor }
        : reference.trace.keys[step.frame.key];
      const name = step.name.replace(/ /g, '-');
      const result = await comparePage(page, readPng(framePath(reference, frame)), { cursor, dir, name: `${name}-canvas` });
      assert.equal(result.differing, 0, `${step.name}, the canvas (recorded frame ${frame}, page state ${JSON.stringify(state)}): ${describeDifference(result)}`);
      if (result.spared) st.diagnostic(`${step.name}: the text cursor shows the other blink phase (${result.spared} pixels)`);
      const scaled = await composited;
      assert.equal(scaled.exit, 0, `the capture tool ended with ${scaled.exit}: ${scaled.stderr}`);
      const screen = await compareScreen(page, readPng(framePath(scaled, frame)), { cursor, dir, name: `${name}-screen` });
      assert.equal(screen.differing, 0, `${step.name}, as composited (recorded frame ${frame}): ${describeDifference(screen)}`);
    });

    if (step.name === 'text page 1') {
      await t.test(`the first ${MUSIC_SECONDS} s of music equal the recording`, async () => {
        const music = await compareMusic(page, path.join(reference.dir, 'music.wav'), { seconds: MUSIC_SECONDS, dir });
        assert.deepEqual([music.wavRate, music.wavChannels], [22000, 2], 'the recording is stereo at 22000 Hz');
        assert.equal(music.rate, 22000, 'the audio destination runs at the chosen rate');
        t.diagnostic(`music: ${music.matched} of ${music.count} frames (${2 * music.count} samples) equal; ` +
          `sound reached the destination at its frame ${music.first}, lined up at ${music.start}`);
        assert.equal(music.matched, music.count,
          `${music.count - music.matched} of ${music.count} frames differ; ${describeMusicGap(music.gap)}; ${music.mismatches.join('; ')}` +
          (music.file ? ` (the page's music is in ${music.file})` : ''));
      });
    }
  }

  await t.test('the program ended by itself with status 0', async () => {
    const state = await pageState(page);
    assert.equal(state.state, 'end');
    assert.equal(state.exit, '0');
  });

  await t.test('no network request and no error', async () => {
    assert.deepEqual(log.requests, [], 'requests besides the file itself');
    assert.deepEqual(log.errors, [], 'page errors and console errors');
    assert.deepEqual(await page.evaluate(() => window.__tovraTap.errors), [], 'errors of the audio tap');
  });
});
