'use strict';
// The show with music in the other engines a user may open it with, Firefox ESR (over
// WebDriver BiDi) and WebKitGTK (WebKitWebDriver and MiniBrowser, in a window on an X server
// of our own), both at once: opened from disk and played y, 5, the pages, Esc, each must
// show the dialogue, text page 1 and the closing line exactly as the headless recording of
// the same keys, play the first five seconds of its music sample for sample as the headless
// WAV, end with status 0, say no error on the console and load nothing. The picture held
// here is the canvas's backing store (the pre-scaled frame, exactly) and its CSS box on the
// 4:3 rectangle. The drivers' screenshots are not held to the scaled frames: Firefox's
// stretch lies up to 13 levels from ours, and WebKitGTK's screenshot up to 114 at edges,
// where its filter is not ours; a failing check saves the screenshot for a person to see.
// A browser with no output device holds its sound back, so both play into a sound server
// of our own with a null sink.
//
// TOVRA_SKIP_ENGINES=firefox,webkit leaves out the named engines, for a machine that lacks
// them on purpose; where tools/install-deps.sh has run, all are there and all run.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { pageFile, outputDir, capture, framePath } = require('./lib/reference');
const { awaitState, pressAndAwait, pageState, audioTapScript, tapProcessorUrl } = require('./lib/browser');
const { readPng } = require('./lib/png');
const { comparePage, describeDifference } = require('./lib/compare');
const { compareMusic, describeMusicGap } = require('./lib/music');
const { startPulse, startXvfb } = require('./lib/services');
const { openFirefoxShow } = require('./lib/bidi');
const { openWebKitShow } = require('./lib/webkit');

const KEYS = 'y,5,space*5,esc';
const MUSIC_SECONDS = 5;

// Each key, the page state it leads to and, where the picture is checked, the recorded
// frame on screen when the program read key K (or the last one).
const STEPS = [
  { name: 'the dialogue', press: null, state: 'key', frame: { key: 0 } },
  { name: 'the rate menu', press: 'y', state: 'key' },
  { name: 'text page 1', press: '5', state: 'key', frame: { key: 2 }, music: true },
  { name: 'text page 2', press: 'Space', state: 'key' },
  { name: 'text page 3', press: 'Space', state: 'key' },
  { name: 'text page 4', press: 'Space', state: 'key' },
  { name: 'text page 5', press: 'Space', state: 'key' },
  { name: 'text page 6', press: 'Space', state: 'key' },
  { name: 'the closing line', press: 'Escape', state: 'end', frame: { last: true } },
];

const ENGINES = [
  {
    id: 'firefox',
    name: 'Firefox ESR',
    open: (url, { pulse, init }) => openFirefoxShow(url, { env: pulse.env, init }),
  },
  {
    id: 'webkit',
    name: 'WebKitGTK',
    open: (url, { pulse, x, init }) => openWebKitShow(url, { display: x.display, env: pulse.env, init }),
  },
];

const skipped = new Set((process.env.TOVRA_SKIP_ENGINES || '').split(',').filter(Boolean));

// The show in one engine, its checks as subtests of T.
async function playShow(t, engine, reference, services) {
  const dir = outputDir(`engine-${engine.id}`);
  const url = pathToFileURL(pageFile).href;
  const init = [{ fn: audioTapScript, arg: { tapUrl: tapProcessorUrl(), seconds: 40 } }];
  const show = await engine.open(url, { ...services, init });
  t.after(() => show.close());
  const { page } = show;

  for (const step of STEPS) {
    const state = step.press
      ? await pressAndAwait(page, step.press, step.state)
      : await awaitState(page, step.state, { timeout: 30000 });
    if (step.frame) {
      await t.test(`${step.name} equals the recording`, async (st) => {
        const { frame, cursor } = step.frame.last
          ? { frame: reference.trace.lastFrame, cursor: reference.trace.lastCursor }
          : reference.trace.keys[step.frame.key];
        const name = step.name.replace(/ /g, '-');
        const result = await comparePage(page, readPng(framePath(reference, frame)), { cursor, dir, name });
        // What the user saw, beside the canvas's own pixels.
        if (result.differing > 0) fs.writeFileSync(path.join(dir, `${name}-screenshot.png`), await show.screenshot());
        // The canvas holds the picture at its pre-scale (720x400 for the text screen, 960x400
        // for the graphics modes at 960x720, which comparePage holds to the frame's size) and
        // the engine's CSS places it on the whole 960x720 rectangle.
        const { cssLeft, cssTop, cssWidth, cssHeight } = result.canvas;
        assert.deepEqual([cssLeft, cssTop, cssWidth, cssHeight], [0, 0, 960, 720], "the canvas's CSS box at a 960x720 viewport");
        assert.equal(
          result.differing,
          0,
          `${step.name} (recorded frame ${frame}, page state ${JSON.stringify(state)}): ${describeDifference(result)}`,
        );
        if (result.spared) st.diagnostic(`${step.name}: the text cursor shows the other blink phase (${result.spared} pixels)`);
      });
    }
    if (step.music) {
      await t.test(`the first ${MUSIC_SECONDS} s of music equal the recording`, async () => {
        const music = await compareMusic(page, path.join(reference.dir, 'music.wav'), { seconds: MUSIC_SECONDS, dir });
        assert.deepEqual([music.wavRate, music.wavChannels], [22000, 2], 'the recording is stereo at 22000 Hz');
        assert.equal(music.rate, 22000, 'the audio destination runs at the chosen rate');
        t.diagnostic(
          `${engine.name} music: ${music.matched} of ${music.count} frames equal; sound reached the ` +
            `destination at its frame ${music.first}, lined up at ${music.start}; the tap missed quanta at ` +
            `${JSON.stringify(music.tap.jumps)}, its input unfed from ${JSON.stringify(music.tap.unfed)}`,
        );
        assert.equal(
          music.matched,
          music.count,
          `${music.count - music.matched} of ${music.count} frames differ; ${describeMusicGap(music.gap)}; ` +
            `${music.mismatches.join('; ')}` +
            (music.file ? ` (the page's music is in ${music.file})` : ''),
        );
      });
    }
  }

  await t.test('the program ended by itself with status 0', async () => {
    const state = await pageState(page);
    assert.equal(state.state, 'end');
    assert.equal(state.exit, '0');
  });

  await t.test('no error on the console and nothing loaded', async () => {
    const log = await show.log();
    for (const warning of log.warnings) t.diagnostic(`${engine.name} ${warning}`);
    assert.deepEqual(log.errors, [], 'page errors and console errors');
    assert.deepEqual(await page.evaluate(() => window.TovraPage.errorLines), [], "the program's error output");
    assert.deepEqual(await page.evaluate(() => window.__tovraTap.errors), [], 'errors of the audio tap');
    // What the page fetched (data: URLs are no request and not listed).
    const loaded = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
    assert.deepEqual(loaded.filter((u) => !u.startsWith('data:')), [], 'resources the page loaded');
  });
}

test('the show with music in Firefox ESR and WebKitGTK', { timeout: 300000, concurrency: ENGINES.length }, async (t) => {
  const recording = capture('engines', KEYS, { frames: true, wav: true, prescale: '960x720' });
  const pulse = await startPulse();
  t.after(() => pulse.stop());
  const x = await startXvfb();
  t.after(() => x.stop());
  const reference = await recording;
  assert.equal(reference.exit, 0, `the capture tool ended with ${reference.exit}: ${reference.stderr}`);
  assert.equal(reference.trace.keys.length, 8, 'the recording reads eight keys');

  // The engines share the servers but nothing else: they play side by side.
  await Promise.all(
    ENGINES.map((engine) =>
      t.test(engine.name, { skip: skipped.has(engine.id) && `left out by TOVRA_SKIP_ENGINES` }, (et) =>
        playShow(et, engine, reference, { pulse, x }),
      ),
    ),
  );
});
