'use strict';
// The music at the audio destination in Chromium, through what a real page goes through: the
// fade at Esc heard to its end, a busy main thread, the page's clock running apart from the
// device's for minutes, and a context the browser holds until a gesture. The show is played
// with the keyboard to page 1 ("y", "5") and ended with Esc.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { pageFile, capture } = require('./lib/reference');
const { launch, openShow, awaitState, pressAndAwait } = require('./lib/browser');
const { readWav } = require('./lib/audio');
const { readTap, silentRuns, levelDb, lastSound, firstSoundFrom, findInWav, skewScript } = require('./lib/sound');

const RATE = 22000;
const ms = (t) => Math.round((t * RATE) / 1000);
// Exact silence this long inside the music is a gap: the module's own longest is 6 ms, at
// the very end of the fade.
const GAP_FRAMES = ms(10);
const TAIL_FRAMES = ms(20);
// How far ahead of the mix the show's changes may land, by the page's own account.
const LEAD_MAX_MS = 60;
const SKEW_SECONDS = 150;
const SKEW_PPM = 1500;
const url = pathToFileURL(pageFile).href;

async function toPageOne(page) {
  await awaitState(page, 'key', { timeout: 30000 });
  await pressAndAwait(page, 'y', 'key');
  await pressAndAwait(page, '5', 'key');
}

const sleep = (t) => new Promise((resolve) => setTimeout(resolve, t));

// Ends the show with Esc and waits for the page to close its audio; then the sound heard:
// where the program ended (its step "end", right after it stopped the music), where the
// page got Esc (in the tap's frames, by the context's clock: the count of frames
// the tap has told is up to a block and the main thread's delay behind, and a loaded machine
// was measured to put 150 ms between the two), where the last sound was, and the levels.
async function endAndListen(page) {
  await pressAndAwait(page, 'Escape', 'end');
  const atEsc = await page.evaluate(() => {
    const esc = window.__tovraTap.keys.filter((k) => k.key === 'Escape').at(-1);
    return esc ? esc.frame : -1;
  });
  assert.ok(atEsc > 0, 'the tap saw Esc reach the page');
  await page.waitForFunction(() => document.documentElement.dataset.audio === 'closed', null, { timeout: 15000, polling: 100 })
    .catch(async () => {
      throw new Error(`the audio never closed: ${JSON.stringify(await page.evaluate(() => ({ ...document.documentElement.dataset })))}`);
    });
  const frames = await page.evaluate(() => window.__tovraTap.frames);
  const atEnd = await page.evaluate(() => {
    const end = window.__tovraTap.states.filter((s) => s.state === 'end').at(-1);
    return end ? end.frame : -1;
  });
  assert.ok(atEnd > atEsc, 'the tap saw the program end after Esc');
  const sound = await readTap(page, 0, frames);
  const last = lastSound(sound);
  return {
    sound,
    atEsc,
    atEnd,
    first: firstSoundFrom(sound, 0),
    last,
    beforeDb: levelDb(sound, atEsc - ms(500), ms(500)),
    endDb: levelDb(sound, last + 1 - TAIL_FRAMES, TAIL_FRAMES),
    tailDb: levelDb(sound, sound.frames - TAIL_FRAMES, TAIL_FRAMES),
  };
}

// The lead the page reports, sampled every second for SECONDS: { min, max }.
async function watchLead(page, seconds) {
  let min = Infinity;
  let max = -Infinity;
  for (let i = 0; i < seconds; i++) {
    await sleep(1000);
    const lead = Number(await page.evaluate(() => document.documentElement.dataset.audioLead));
    if (Number.isFinite(lead)) {
      min = Math.min(min, lead);
      max = Math.max(max, lead);
    }
  }
  return { min, max };
}

function assertNoGap(heard, from, to, what) {
  const gaps = silentRuns(heard.sound, from, to, GAP_FRAMES);
  assert.deepEqual(gaps.map((g) => `${(g.frames / RATE * 1000).toFixed(1)} ms at ${(g.at / RATE).toFixed(2)} s`), [], `gaps ${what}`);
}

// The fade at Esc heard to its end: its last 20 ms hold the last of its 256 steps (3 to 0),
// some 40 dB under the music. How loud the music itself is under them moves that by a few dB
// with where Esc falls, so the level is taken against the music's before Esc, with room for
// that: a fade whose last ten steps were cut off ends only 27 dB under it. The steps' exact
// spacing, whatever the clocks do, is worklet.test.js's to hold.
const FADE_END_UNDER_DB = 30;

function assertFadeEnd(heard) {
  const under = heard.beforeDb - heard.endDb;
  assert.ok(under >= FADE_END_UNDER_DB,
    `the fade's last 20 ms are at ${heard.endDb.toFixed(1)} dBFS, only ${under.toFixed(1)} dB under the music before Esc`);
}

// Frames from the program's end (just after its fade's last step and the music's stop) to the
// last sound, with the page's clock true. Taken from the end rather than from Esc: between the
// two lie the wait and the darkening, whose 65 palette steps each wait for a refresh, so a
// loaded machine's dropped frames lengthen them by 150 ms and more, in one browser and not in
// another, while the music's place against the show is what is asked.
let plainFadeEnd = null;

test('the fade at Esc is heard to its end before the context closes', { timeout: 120000 }, async (t) => {
  const browser = await launch();
  t.after(() => browser.close());
  const { page, log } = await openShow(browser, url, { tapSeconds: 60 });
  await toPageOne(page);
  await sleep(2000);
  const heard = await endAndListen(page);
  plainFadeEnd = heard.last - heard.atEnd;
  t.diagnostic(`before Esc ${heard.beforeDb.toFixed(1)} dBFS; last sound ${((heard.last - heard.atEsc) / RATE).toFixed(3)} s after Esc, ` +
    `${(plainFadeEnd / RATE * 1000).toFixed(0)} ms from the program's end; ` +
    `its last 20 ms at ${heard.endDb.toFixed(1)} dBFS; the recording's last 20 ms at ${heard.tailDb.toFixed(1)} dBFS`);
  assert.ok(heard.beforeDb > -30, `the music plays before Esc (${heard.beforeDb.toFixed(1)} dBFS)`);
  assert.ok(heard.last > heard.atEsc, 'the fade is heard after Esc');
  assertFadeEnd(heard);
  // The music in step with the show at its end: a start delayed (as a stalled audio thread
  // delays it) and never brought back in step would end the fade that much after the program.
  // Seen from -56 to +22 ms, on an idle machine and beside stress-ng alike.
  assert.ok(Math.abs(plainFadeEnd) <= ms(150),
    `the fade ends ${(plainFadeEnd / RATE * 1000).toFixed(0)} ms from the program's end, more than 150 ms`);
  assert.ok(heard.tailDb <= -60, `the last 20 ms before the close are at ${heard.tailDb.toFixed(1)} dBFS`);
  assertNoGap(heard, heard.first, heard.last - ms(100), 'in the music');
  assert.deepEqual(log.errors, []);
});

test('a main thread busy for 2 s on page 1 leaves no gap and no lag', { timeout: 120000 }, async (t) => {
  const browser = await launch();
  t.after(() => browser.close());
  const { page, log } = await openShow(browser, url, { tapSeconds: 60 });
  await toPageOne(page);
  await sleep(1000);
  const atBusy = await page.evaluate(() => {
    const frames = window.__tovraTap.frames;
    const start = performance.now();
    while (performance.now() - start < 2000) {
      // the page's main thread does nothing else for 2 s
    }
    return frames;
  });
  const lead = await watchLead(page, 3);
  const heard = await endAndListen(page);
  t.diagnostic(`lead after the busy loop ${lead.min} to ${lead.max} ms`);
  assertNoGap(heard, heard.first, heard.atEsc, 'through the busy loop');
  assert.ok(heard.atEsc - atBusy > ms(4000), 'the busy loop is in the recording');
  assert.ok(lead.max <= LEAD_MAX_MS && lead.min >= 0, `the show's changes land ${lead.min} to ${lead.max} ms ahead`);
  assert.deepEqual(log.errors, []);
});

test(`the page's clock ${SKEW_PPM} ppm fast or slow for ${SKEW_SECONDS} s: no gap, no drift`, { timeout: 600000 }, async (t) => {
  const runs = [
    { name: 'fast', factor: 1 + SKEW_PPM / 1e6 },
    { name: 'slow', factor: 1 - SKEW_PPM / 1e6 },
  ];
  // Both at once: each is minutes of real time.
  const results = await Promise.all(runs.map(async (run) => {
    const browser = await launch();
    try {
      const { page, log } = await openShow(browser, url, {
        tapSeconds: SKEW_SECONDS + 60,
        init: { script: skewScript, arg: run.factor },
      });
      await toPageOne(page);
      const lead = await watchLead(page, SKEW_SECONDS);
      const heard = await endAndListen(page);
      return { run, lead, heard, errors: log.errors };
    } finally {
      await browser.close();
    }
  }));
  for (const { run, lead, heard, errors } of results) {
    await t.test(`${run.name}`, () => {
      const fadeEnd = heard.last - heard.atEnd;
      t.diagnostic(`${run.name}: lead ${lead.min} to ${lead.max} ms; last sound ${((heard.last - heard.atEsc) / RATE).toFixed(3)} s after Esc, ` +
        `${(fadeEnd / RATE * 1000).toFixed(0)} ms from the program's end, ` +
        `its last 20 ms at ${heard.endDb.toFixed(1)} dBFS (${heard.beforeDb.toFixed(1)} before Esc)` +
        (plainFadeEnd !== null ? ` (${(plainFadeEnd / RATE * 1000).toFixed(0)} ms with a true clock)` : ''));
      assertNoGap(heard, heard.first, heard.atEsc, `over ${SKEW_SECONDS} s`);
      assert.ok(lead.max <= LEAD_MAX_MS && lead.min >= 0, `the show's changes land ${lead.min} to ${lead.max} ms ahead`);
      assertFadeEnd(heard);
      if (plainFadeEnd !== null) {
        // The end's frame is known to the context's clock's step; a lead at the top of its
        // window adds 20 ms. A page whose music drifted with its clock would be 225 ms late by
        // now.
        assert.ok(fadeEnd <= plainFadeEnd + ms(100), `the fade ends ${((fadeEnd - plainFadeEnd) / RATE * 1000).toFixed(0)} ms later than with a true clock`);
      }
      assert.deepEqual(errors, []);
    });
  }
});

test('a worklet the browser refuses: the context is closed, the show goes on and says why', { timeout: 120000 }, async (t) => {
  const browser = await launch();
  t.after(() => browser.close());
  const refuse = () => {
    AudioWorklet.prototype.addModule = () => Promise.reject(new DOMException('refused here', 'AbortError'));
  };
  const { page, log } = await openShow(browser, url, { init: { script: refuse, arg: null } });
  const warnings = [];
  page.on('console', (m) => {
    if (m.type() === 'warning') warnings.push(m.text());
  });
  await toPageOne(page);
  await page.waitForFunction(() => document.documentElement.dataset.audio === 'failed', null, { timeout: 10000, polling: 100 });
  assert.ok(warnings.some((w) => w.includes('the audio worklet does not load (refused here)')), `the page says why: ${JSON.stringify(warnings)}`);
  await pressAndAwait(page, 'Space', 'key');
  await pressAndAwait(page, 'Escape', 'end');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.exit), '0');
  assert.deepEqual(log.errors, []);
});

// Chromium holds a context made without a user's gesture; a page driven through DevTools
// with userGesture false gets none (Playwright's own calls would give one).
test('a context held until a gesture on page 1 comes in step with the show', { timeout: 180000 }, async (t) => {
  const reference = await capture('long-show-with-music', 'y,5,space*20,esc', { frames: false, wav: true });
  const wav = readWav(path.join(reference.dir, 'music.wav'));
  const browser = await launch({ extraArgs: ['--autoplay-policy=document-user-activation-required'] });
  t.after(() => browser.close());
  const { page, context, log } = await openShow(browser, url, { tapSeconds: 40 });
  const warnings = [];
  page.on('console', (m) => {
    if (m.type() === 'warning') warnings.push(m.text());
  });
  const devtools = await context.newCDPSession(page);
  const look = async (expression) => {
    const { result, exceptionDetails } = await devtools.send('Runtime.evaluate', { expression, userGesture: false, returnByValue: true });
    if (exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(exceptionDetails)}`);
    return result.value;
  };
  const waitFor = async (expression, seconds) => {
    for (let i = 0; i < seconds * 10; i++) {
      if (await look(expression)) return;
      await sleep(100);
    }
    throw new Error(`never true: ${expression}: ${JSON.stringify(await look('({ ...document.documentElement.dataset })'))}`);
  };
  const type = (code, key) => look(`(document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', { code: '${code}', key: '${key}', bubbles: true }))`);
  const refreshes = () => look('Number(document.documentElement.dataset.refreshes)');

  await waitFor(`document.documentElement.dataset.state === 'key'`, 30);
  let before = await refreshes();
  await type('KeyY', 'y');
  await waitFor(`document.documentElement.dataset.state === 'key' && Number(document.documentElement.dataset.refreshes) > ${before}`, 30);
  before = await refreshes();
  await type('Digit5', '5');
  const opened = Date.now();
  await waitFor(`document.documentElement.dataset.state === 'key' && Number(document.documentElement.dataset.refreshes) > ${before}`, 60);
  await sleep(2000);
  assert.equal(await look('document.documentElement.dataset.audio'), 'held', 'the context is held');
  assert.ok(warnings.some((w) => w.includes('holds the sound back until the next key or tap')), `the page says so: ${JSON.stringify(warnings)}`);
  assert.equal(await look('window.__tovraTap.frames'), 0, 'nothing is heard meanwhile');

  const released = Date.now();
  await page.keyboard.press('Space'); // a real key: a gesture
  await page.waitForFunction(() => window.__tovraTap.firstSound() >= 0 && window.__tovraTap.frames > window.__tovraTap.firstSound() + 8192,
    null, { timeout: 10000, polling: 100 });
  const frames = await page.evaluate(() => window.__tovraTap.frames);
  const sound = await readTap(page, 0, frames);
  const first = firstSoundFrom(sound, 0);
  const probe = first + 1024;
  const expected = Math.round(((released - opened) / 1000) * RATE) + probe;
  const found = findInWav(sound, probe, 2048, wav, expected - ms(1000), expected + ms(1000));
  t.diagnostic(`held ${((released - opened) / 1000).toFixed(2)} s; sound after ${(first / RATE * 1000).toFixed(0)} ms; ` +
    `music at ${(found / RATE).toFixed(3)} s where the show is at ${(expected / RATE).toFixed(3)} s`);
  assert.ok(found >= 0, 'what is heard is the music of the recording, sample for sample');
  assert.ok(Math.abs(found - expected) <= ms(100), `the music is ${((found - expected) / RATE * 1000).toFixed(0)} ms off the show`);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.audio), 'running');
  assert.deepEqual(log.errors, []);
});
