#!/usr/bin/env node
'use strict';
// Figures of the web build (not a test): the file's size, the time from opening it to the
// dialogue on screen, the CPU of the page's renderer process while a page waits for a key
// and over the show with music, and the show's virtual time against the headless run.
//
//   node tests/web/measure.js [--native DIR] [--web DIR] [--viewport WxH] [--idle SECONDS]
//
// CPU is DevTools' Performance.getMetrics ProcessTime (CPU seconds of the renderer process
// that hosts the page, all of its threads: the program, its audio worklet, raster) over
// its Timestamp; the GPU and browser processes (SystemInfo.getProcessInfo) are shown beside.
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

function options() {
  const o = { viewport: '960x720', idle: 10 };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i++) {
    const [name, inline] = argv[i].split('=', 2);
    const value = () => (inline !== undefined ? inline : argv[++i]);
    if (name === '--native') process.env.TOVRA_NATIVE_BUILD = value();
    else if (name === '--web') process.env.TOVRA_WEB_BUILD = value();
    else if (name === '--viewport') o.viewport = value();
    else if (name === '--idle') o.idle = Number(value());
    else {
      console.error('usage: measure.js [--native DIR] [--web DIR] [--viewport WxH] [--idle SECONDS]');
      process.exit(64);
    }
  }
  const m = /^(\d+)x(\d+)$/.exec(o.viewport);
  if (!m || !(o.idle > 0)) {
    console.error(`measure.js: bad --viewport ${o.viewport} or --idle ${o.idle}`);
    process.exit(64);
  }
  o.viewport = { width: Number(m[1]), height: Number(m[2]) };
  return o;
}

// In the page: when each state began, and when the first refresh was presented (page time,
// milliseconds from the start of navigation).
function stateClock() {
  const clock = { states: [], firstRefresh: null };
  window.__tovraClock = clock;
  new MutationObserver(() => {
    const d = document.documentElement.dataset;
    const last = clock.states[clock.states.length - 1];
    if (!last || last.state !== d.state) clock.states.push({ state: d.state, at: performance.now() });
    if (clock.firstRefresh === null && Number(d.refreshes) > 0) clock.firstRefresh = performance.now();
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state', 'data-refreshes'] });
}

const KEYS = ['y', '5', 'Space', 'Space', 'Space', 'Space', 'Space', 'Escape'];
const SCRIPT = 'y,5,space*5,esc';

async function main() {
  const o = options();
  const { pageFile, capture } = require('./lib/reference');
  const { launch, awaitState, pressAndAwait, pageState } = require('./lib/browser');

  const size = fs.statSync(pageFile).size;
  console.log(`file: ${pageFile}`);
  console.log(`size: ${size} bytes (${(size / 1048576).toFixed(2)} MiB; limit 3 MiB)`);
  const recording = capture('measure', SCRIPT, { frames: false });

  const browser = await launch();
  try {
    const context = await browser.newContext({ viewport: o.viewport });
    await context.addInitScript(stateClock);
    const page = await context.newPage();
    const devtools = await context.newCDPSession(page);
    await devtools.send('Performance.enable');
    const system = await browser.newBrowserCDPSession();
    const sample = async () => {
      const { metrics } = await devtools.send('Performance.getMetrics');
      const m = Object.fromEntries(metrics.map(({ name, value }) => [name, value]));
      const { processInfo } = await system.send('SystemInfo.getProcessInfo');
      const cpuOf = (type) => processInfo.filter((p) => p.type === type).reduce((s, p) => s + p.cpuTime, 0);
      return { time: m.Timestamp, renderer: m.ProcessTime, gpu: cpuOf('GPU'), browser: cpuOf('browser') };
    };
    const share = (a, b) => {
      const t = b.time - a.time;
      const pct = (x) => `${((100 * x) / t).toFixed(1)}%`;
      return `renderer ${pct(b.renderer - a.renderer)} of one core over ${t.toFixed(1)} s ` +
        `(GPU process ${pct(b.gpu - a.gpu)}, browser process ${pct(b.browser - a.browser)})`;
    };

    const opened = Date.now();
    await page.goto(pathToFileURL(pageFile).href, { waitUntil: 'commit' });
    await awaitState(page, 'key', { after: 0, timeout: 60000 });
    const wall = Date.now() - opened;
    const clock = await page.evaluate(() => window.__tovraClock);
    const keyAt = clock.states.find((s) => s.state === 'key').at;
    console.log(`dialogue on screen: state "key" ${keyAt.toFixed(0)} ms, first refresh ` +
      `${clock.firstRefresh.toFixed(0)} ms after navigation start (${wall} ms as seen from outside)`);

    let s0 = await sample();
    await page.waitForTimeout(o.idle * 1000);
    let s1 = await sample();
    console.log(`waiting at the dialogue (text mode), ${o.idle} s: ${share(s0, s1)}`);

    const showStart = await sample();
    await pressAndAwait(page, KEYS[0]);
    await pressAndAwait(page, KEYS[1]);
    s0 = await sample();
    await page.waitForTimeout(o.idle * 1000);
    s1 = await sample();
    console.log(`waiting on text page 1, ${o.idle} s: ${share(s0, s1)}`);
    for (const key of KEYS.slice(2, -1)) await pressAndAwait(page, key);
    const end = await pressAndAwait(page, KEYS[KEYS.length - 1], 'end');
    const showEnd = await sample();
    // The show without the measured wait on page 1.
    const played = {
      time: showEnd.time - showStart.time - (s1.time - s0.time),
      renderer: showEnd.renderer - showStart.renderer - (s1.renderer - s0.renderer),
      gpu: showEnd.gpu - showStart.gpu - (s1.gpu - s0.gpu),
      browser: showEnd.browser - showStart.browser - (s1.browser - s0.browser),
    };
    const zero = { time: 0, renderer: 0, gpu: 0, browser: 0 };
    console.log(`the show with music (22000 Hz), "y" to the closing line, without the wait on page 1: ${share(zero, played)}`);

    // Time the program spent waiting for keys: the page's "key" periods. The runs between
    // them set beside the headless run's (key reads take no virtual time there).
    const states = (await page.evaluate(() => window.__tovraClock)).states;
    let waiting = 0;
    const runs = [];
    for (let i = 0; i < states.length; i++) {
      if (states[i].state === 'key' && i + 1 < states.length) waiting += states[i + 1].at - states[i].at;
      const started = states.slice(0, i).some((e) => e.state === 'key'); // not the start-up
      if (started && states[i].state === 'run' && i + 1 < states.length) runs.push(states[i + 1].at - states[i].at);
    }
    const reference = await recording;
    const headless = reference.trace.endTime;
    const keyTimes = reference.trace.keys.map((k) => k.time).concat([headless]);
    const micros = Number(end.micros);
    const shown = micros - waiting * 1000;
    console.log(`virtual time at the closing line: ${micros} us in the browser (state "${end.state}", exit ${end.exit}), ` +
      `of which ${(waiting * 1000).toFixed(0)} us waiting for keys; without them ${shown.toFixed(0)} us ` +
      `against ${headless} us headless (${(shown - headless).toFixed(0)} us, ` +
      `${((100 * (shown - headless)) / headless).toFixed(2)}%)`);
    console.log('  from each key to the next wait (browser page clock / headless virtual time):');
    for (let i = 0; i + 1 < keyTimes.length; i++) {
      const h = (keyTimes[i + 1] - keyTimes[i]) / 1000;
      const b = runs[i];
      const label = i + 1 < KEYS.length ? `${KEYS[i]} to the next key read` : `${KEYS[i]} to the end`;
      console.log(`    ${label.padEnd(28)} ${b === undefined ? '?' : b.toFixed(0).padStart(6)} ms / ${h.toFixed(0).padStart(6)} ms`);
    }
    const state = await pageState(page);
    if (state.state !== 'end') console.log(`note: the page ended in state ${JSON.stringify(state)}`);
    await context.close();

    // The same wait without music: what the page costs while nothing but the picture is on.
    const quiet = await browser.newContext({ viewport: o.viewport });
    const quietPage = await quiet.newPage();
    const quietTools = await quiet.newCDPSession(quietPage);
    await quietTools.send('Performance.enable');
    await quietPage.goto(pathToFileURL(pageFile).href, { waitUntil: 'commit' });
    await awaitState(quietPage, 'key', { after: 0, timeout: 60000 });
    await pressAndAwait(quietPage, 'n');
    const processTime = async () => {
      const { metrics } = await quietTools.send('Performance.getMetrics');
      const m = Object.fromEntries(metrics.map(({ name, value }) => [name, value]));
      return { time: m.Timestamp, renderer: m.ProcessTime };
    };
    const q0 = await processTime();
    await quietPage.waitForTimeout(o.idle * 1000);
    const q1 = await processTime();
    console.log(`waiting on text page 1 without music ("n"), ${o.idle} s: renderer ` +
      `${((100 * (q1.renderer - q0.renderer)) / (q1.time - q0.time)).toFixed(1)}% of one core`);
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(`measure.js: ${error.stack || error}`);
  process.exit(1);
});
