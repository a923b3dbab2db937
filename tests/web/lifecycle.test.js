'use strict';
// The page through what a browser does to a page nobody looks at: a hidden tab (no animation
// frames, timers at 1 Hz), a frozen page (nothing of the page runs), and a browser with no
// sound output at all. The show goes on in step, the music comes back in step within half
// a second with no lasting lag, and what the page says is true.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { pageFile, capture } = require('./lib/reference');
const { launch, openShow, awaitState, pressAndAwait, audioTapScript, tapProcessorUrl } = require('./lib/browser');
const { readWav } = require('./lib/audio');
const { readTap, silentRuns, findNearInWav } = require('./lib/sound');
const { hiddenTabScript } = require('./lib/hidden');
const { openFirefoxShow } = require('./lib/bidi');
const { temporaryDir } = require('./lib/services');

const RATE = 22000;
const ms = (t) => Math.round((t * RATE) / 1000);
const url = pathToFileURL(pageFile).href;
const sleep = (t) => new Promise((resolve) => setTimeout(resolve, t));
// Enough music for the longest run here: the scenes, a minute on page 1, the fade.
const recording = () => capture('lifecycle', 'y,5,space*40,esc', { frames: false, wav: true });
// How far the music may stand from the show by the wall clock: the tap tells its frames in
// blocks of 1024 (46 ms) and through the page's main thread.
const IN_STEP_MS = 120;
const LEAD_MAX_MS = 60;

// Where in the recording the tap's latest music plays, and when that was by the wall clock:
// { at, music } (music -1 when it plays nowhere near NEAR, a frame of the recording).
async function musicNow(page, wav, near, span = ms(3000)) {
  const { frames, at } = await page.evaluate(() => ({ frames: window.__tovraTap.frames, at: Date.now() }));
  const probe = 2048;
  const sound = await readTap(page, frames - probe, probe);
  // Near, not exact: a browser that stopped the context meanwhile has the mixer seek.
  const found = findNearInWav(sound, 0, probe, wav, near - span, near + span);
  // The probe's last frame reached the tap at AT, give or take a block.
  return { at, frames, music: found < 0 ? -1 : found + probe };
}

// The lead the page reports over SECONDS, sampled every 250 ms: { min, max }.
async function watchLead(page, seconds) {
  let min = Infinity;
  let max = -Infinity;
  for (let i = 0; i < seconds * 4; i++) {
    await sleep(250);
    const lead = Number(await page.evaluate(() => document.documentElement.dataset.audioLead));
    if (Number.isFinite(lead)) {
      min = Math.min(min, lead);
      max = Math.max(max, lead);
    }
  }
  return { min, max };
}

// The music held against the wall clock across an interruption: BEFORE (musicNow before it)
// and AFTER (after it) must be as far apart in the music as in time.
// A device that kept running but slower than real time (a machine so loaded that it starves
// the browser's audio thread: seen at a load of 20 on 15 cores, 1 s short in 12) takes the
// music with it, as it should: the music's time is the device's. So what the device itself
// fell short of real time is allowed too, but only while it ran at least at half its pace; a
// device that stopped (a suspended context) must be caught up with by the music.
function assertInStep(before, after, what) {
  assert.ok(before.music >= 0 && after.music >= 0, `${what}: the music is the recording's (${before.music}, ${after.music})`);
  const wallMs = after.at - before.at;
  const deviceMs = ((after.frames - before.frames) / RATE) * 1000;
  const short = deviceMs >= wallMs / 2 ? Math.max(0, wallMs - deviceMs) : 0;
  const off = ((after.music - before.music) / RATE) * 1000 - wallMs;
  assert.ok(Math.abs(off) <= IN_STEP_MS + short,
    `${what}: the music is ${off.toFixed(0)} ms off the show (the device ran ${deviceMs.toFixed(0)} ms in ${wallMs} ms)`);
  return { off, deviceMs, wallMs };
}

test('a hidden tab through the scenes, visible on page 1: in step, no lasting lag, no pile-up', { timeout: 180000 }, async (t) => {
  const reference = recording();
  const browser = await launch();
  t.after(() => browser.close());
  const { page, log } = await openShow(browser, url, { tapSeconds: 120, init: { script: hiddenTabScript, arg: null } });
  const wav = readWav(path.join((await reference).dir, 'music.wav'));
  await awaitState(page, 'key', { timeout: 30000 });
  await pressAndAwait(page, 'y', 'key');
  await page.keyboard.press('5');
  await page.waitForFunction(() => window.__tovraTap.firstSound() >= 0 && window.__tovraTap.frames > window.__tovraTap.firstSound() + 8192,
    null, { timeout: 10000, polling: 50 });
  const first = await page.evaluate(() => window.__tovraTap.firstSound());
  const frames = await page.evaluate(() => window.__tovraTap.frames);
  const before = await musicNow(page, wav, frames - first);
  await page.evaluate(() => window.__tovraHidden.set(true));
  const hiddenAt = await page.evaluate(() => Number(document.documentElement.dataset.refreshes));
  await sleep(10000);
  const hiddenRefreshes = (await page.evaluate(() => Number(document.documentElement.dataset.refreshes))) - hiddenAt;
  await page.evaluate(() => window.__tovraHidden.set(false));
  const shown = Date.now();
  // No pile-up: once visible the page refreshes at the display's pace, not in a burst.
  await sleep(1000);
  const r0 = await page.evaluate(() => Number(document.documentElement.dataset.refreshes));
  await sleep(1000);
  const perSecond = (await page.evaluate(() => Number(document.documentElement.dataset.refreshes))) - r0;
  const after = await musicNow(page, wav, before.music + Math.round(((Date.now() - before.at) * RATE) / 1000));
  t.diagnostic(`hidden 10 s: ${hiddenRefreshes} refreshes meanwhile; ${perSecond} a second after; music ` +
    `${((after.music - before.music) / RATE).toFixed(3)} s on in ${((after.at - before.at) / 1000).toFixed(3)} s`);
  assert.ok(hiddenRefreshes <= 15, `timers at 1 Hz while hidden: ${hiddenRefreshes} refreshes in 10 s`);
  assert.ok(perSecond >= 30 && perSecond <= 70, `${perSecond} refreshes a second after coming back`);
  const step = assertInStep(before, after, 'after the hidden tab');
  t.diagnostic(`the music ${step.off.toFixed(0)} ms off; the device ran ${step.deviceMs.toFixed(0)} ms in ${step.wallMs} ms`);
  const lead = await watchLead(page, 2);
  assert.ok(lead.min >= 0 && lead.max <= LEAD_MAX_MS, `the show's changes land ${lead.min} to ${lead.max} ms ahead`);
  await awaitState(page, 'key', { timeout: 60000 });
  assert.equal(await page.evaluate(() => document.documentElement.dataset.step), 'page', 'the show reached page 1');
  const heardTo = await page.evaluate(() => window.__tovraTap.frames);
  const sound = await readTap(page, 0, heardTo);
  const fromShown = heardTo - ms(Date.now() - shown) + ms(500);
  assert.deepEqual(silentRuns(sound, fromShown, heardTo, ms(10)), [], 'no gap in the music once visible');
  await pressAndAwait(page, 'Escape', 'end');
  assert.deepEqual(log.errors, []);
});

test('a page frozen for 30 s on page 1 has its music in step within 0.5 s of coming back', { timeout: 180000 }, async (t) => {
  const reference = recording();
  const browser = await launch();
  t.after(() => browser.close());
  const { page, context, log } = await openShow(browser, url, { tapSeconds: 120 });
  const wav = readWav(path.join((await reference).dir, 'music.wav'));
  await awaitState(page, 'key', { timeout: 30000 });
  await pressAndAwait(page, 'y', 'key');
  await pressAndAwait(page, '5', 'key');
  await sleep(1000);
  const first = await page.evaluate(() => window.__tovraTap.firstSound());
  const frames = await page.evaluate(() => window.__tovraTap.frames);
  const before = await musicNow(page, wav, frames - first);
  const devtools = await context.newCDPSession(page);
  await devtools.send('Page.setWebLifecycleState', { state: 'frozen' });
  await sleep(30000);
  await devtools.send('Page.setWebLifecycleState', { state: 'active' });
  await sleep(500);
  const after = await musicNow(page, wav, before.music + Math.round(((Date.now() - before.at) * RATE) / 1000));
  t.diagnostic(`music ${((after.music - before.music) / RATE).toFixed(3)} s on in ${((after.at - before.at) / 1000).toFixed(3)} s; ` +
    `audio ${await page.evaluate(() => document.documentElement.dataset.audio)}`);
  const step = assertInStep(before, after, '0.5 s after the freeze');
  t.diagnostic(`the music ${step.off.toFixed(0)} ms off; the device ran ${step.deviceMs.toFixed(0)} ms in ${step.wallMs} ms`);
  const lead = await watchLead(page, 2);
  assert.ok(lead.min >= 0 && lead.max <= LEAD_MAX_MS, `the show's changes land ${lead.min} to ${lead.max} ms ahead`);
  // Still page 1, and the show answers at once.
  assert.equal(await page.evaluate(() => document.documentElement.dataset.step), 'page');
  await pressAndAwait(page, 'Space', 'key', 5000);
  await pressAndAwait(page, 'Escape', 'end');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.exit), '0');
  assert.deepEqual(log.errors, []);
});

// No sound server and no device: Firefox keeps its context suspended after the gesture.
test('Firefox with no sound output: the page says so, truly, and the show goes on', { timeout: 180000 }, async (t) => {
  const nowhere = temporaryDir('tovrainv-no-sound-');
  t.after(() => nowhere.remove());
  const env = {
    PULSE_SERVER: `unix:${path.join(nowhere.dir, 'no-server')}`,
    XDG_RUNTIME_DIR: nowhere.dir,
    ALSA_CONFIG_PATH: path.join(nowhere.dir, 'no-alsa.conf'),
  };
  const show = await openFirefoxShow(url, { env, init: [{ fn: audioTapScript, arg: { tapUrl: tapProcessorUrl(), seconds: 30 } }] });
  t.after(() => show.close());
  const { page } = show;
  await awaitState(page, 'key', { timeout: 60000 });
  await pressAndAwait(page, 'y', 'key');
  await pressAndAwait(page, '5', 'key');
  await page.waitForFunction(() => document.documentElement.dataset.audio === 'no-output', null, { timeout: 10000, polling: 100 })
    .catch(async () => {
      throw new Error(`never "no-output": ${JSON.stringify(await page.evaluate(() => ({ ...document.documentElement.dataset })))}`);
    });
  const log = await show.log();
  assert.ok(log.warnings.some((w) => w.includes('the browser has no sound output for the page (no audio device?)')),
    `the page says so: ${JSON.stringify(log.warnings)}`);
  // True: nothing has been rendered for any output.
  assert.equal(await page.evaluate(() => window.__tovraTap.frames), 0, 'no frame reached the destination');
  await pressAndAwait(page, 'Space', 'key');
  await pressAndAwait(page, 'Escape', 'end');
  assert.equal(await page.evaluate(() => document.documentElement.dataset.exit), '0');
  assert.deepEqual((await show.log()).errors, []);
});

// Runs in the page before its scripts: counts the animation frames asked for and not yet
// come or cancelled, and notes that count at every close of an AudioContext.
function closeWatchScript() {
  const raf = window.requestAnimationFrame.bind(window);
  const caf = window.cancelAnimationFrame.bind(window);
  const pending = new Set();
  window.requestAnimationFrame = (callback) => {
    const id = raf((time) => {
      pending.delete(id);
      callback(time);
    });
    pending.add(id);
    return id;
  };
  window.cancelAnimationFrame = (id) => {
    pending.delete(id);
    caf(id);
  };
  const closes = [];
  window.__tovraCloses = closes;
  const close = AudioContext.prototype.close;
  AudioContext.prototype.close = function () {
    closes.push({ framesPending: pending.size, state: document.documentElement.dataset.state });
    return close.call(this);
  };
}

// Firefox froze a page for good when a context was closed near the program's frame waits;
// the page never closes one while a frame is awaited. Tried where closes come: a worklet
// refused at the rate answer (closed during the scenes), and the end of the show.
test('no context is closed while the program waits for an animation frame', { timeout: 120000 }, async (t) => {
  const CASES = [
    { name: 'a refused worklet, during the scenes', refuse: true },
    { name: 'the end of the show', refuse: false },
  ];
  const browser = await launch();
  t.after(() => browser.close());
  for (const c of CASES) {
    const refuse = (no) => {
      if (no) AudioWorklet.prototype.addModule = () => Promise.reject(new DOMException('refused here', 'AbortError'));
    };
    const { page, context, log } = await openShow(browser, url, { init: { script: refuse, arg: c.refuse } });
    await context.addInitScript(closeWatchScript);
    await page.reload({ waitUntil: 'load' });
    await awaitState(page, 'key', { timeout: 30000 });
    await pressAndAwait(page, 'y', 'key');
    await pressAndAwait(page, '5', 'key');
    await pressAndAwait(page, 'Escape', 'end');
    // Polled by timer: Playwright's polling by animation frame would be counted.
    await page.waitForFunction(() => ['closed', 'failed'].includes(document.documentElement.dataset.audio), null,
      { timeout: 10000, polling: 100 });
    const closes = await page.evaluate(() => window.__tovraCloses);
    t.diagnostic(`${c.name}: closes ${JSON.stringify(closes)}`);
    assert.ok(closes.length >= 1, `${c.name}: a context was closed`);
    assert.deepEqual(closes.filter((x) => x.framesPending > 0), [], `${c.name}: closed with a frame awaited`);
    assert.deepEqual(log.errors, []);
    await context.close();
  }
});
