#!/usr/bin/env node
'use strict';
// Figures of the web build (not a test): the file's size, the time from opening it to the
// dialogue on screen, the CPU of the page's renderer process while a page waits for a key
// and over the show with music, and the show's virtual time against the headless run; at
// each viewport given (by default 960x720 and 1920x1080, in one run).
//
//   node tests/web/measure.js [--native DIR] [--web DIR] [--viewport WxH[,WxH...]] [--idle SECONDS]
//                             [--rounds N] [--video-only]
//
// Beside the page's figures stand the browser's own: a bare canvas of the page's size,
// stretched as the page's is and put whole at every animation frame, and a bare audio
// worklet at the show's mixing rate that plays silence. They are what the browser costs
// for a picture that changes at every refresh and for a sound that plays, whatever the page
// does, and so the floor under the page's figures on this machine. A third page plays the
// show's music and nothing else, through the page's own worklet and mixer: what the music
// costs by itself, so that the show's figure can be read without it.
//
// Then the video made in the page (tovrainv-video.js, as the maker page makes it: 720x540 at
// 30 fps, each text page held 5 s) beside the capture tool's --video of the same size and
// hold: the wall time of each against the show's length. --video-only measures only that.
//
// CPU is DevTools' Performance.getMetrics ProcessTime (CPU seconds of the renderer process
// that hosts the page, all of its threads: the program, its audio worklet, raster) over
// its Timestamp; the GPU and browser processes (SystemInfo.getProcessInfo) are shown beside,
// and on Linux the renderer's threads one by one (main, compositor, thread pool, audio
// worklet, audio output), from /proc.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { execFileSync } = require('node:child_process');

function options() {
  const o = { viewport: '960x720,1920x1080', idle: 10, rounds: 1 };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i++) {
    const [name, inline] = argv[i].split('=', 2);
    const value = () => (inline !== undefined ? inline : argv[++i]);
    if (name === '--native') process.env.TOVRA_NATIVE_BUILD = value();
    else if (name === '--web') process.env.TOVRA_WEB_BUILD = value();
    else if (name === '--viewport') o.viewport = value();
    else if (name === '--idle') o.idle = Number(value());
    else if (name === '--rounds') o.rounds = Number(value());
    else if (name === '--video-only') o.videoOnly = true;
    else {
      console.error('usage: measure.js [--native DIR] [--web DIR] [--viewport WxH[,WxH...]] [--idle SECONDS] [--rounds N] [--video-only]');
      process.exit(64);
    }
  }
  const sizes = o.viewport.split(',').map((v) => /^(\d+)x(\d+)$/.exec(v));
  if (sizes.some((m) => !m) || !(o.idle > 0) || !(Number.isInteger(o.rounds) && o.rounds >= 1)) {
    console.error(`measure.js: bad --viewport ${o.viewport}, --idle ${o.idle} or --rounds ${o.rounds}`);
    process.exit(64);
  }
  o.viewports = sizes.map((m) => ({ width: Number(m[1]), height: Number(m[2]) }));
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

// The browser's own costs, in a page of their own: a canvas WIDTH x HEIGHT shown at CSS
// size CSS_W x CSS_H and put whole at every animation frame, or an audio worklet at RATE Hz
// that plays silence.
function barePage(kind, { width, height, cssWidth, cssHeight, rate }) {
  const canvas = `<canvas width="${width}" height="${height}" style="position:absolute;left:0;top:0;width:${cssWidth}px;height:${cssHeight}px"></canvas>
<script>
const context = document.querySelector('canvas').getContext('2d', { alpha: false });
const picture = new ImageData(${width}, ${height});
let n = 0;
function frame() { picture.data.fill(++n & 255); context.putImageData(picture, 0, 0); requestAnimationFrame(frame); }
requestAnimationFrame(frame);
</script>`;
  const silence = `<script>
const source = 'class Silence extends AudioWorkletProcessor { process(inputs, outputs) { outputs[0][0].fill(0); return true; } }' +
  ' registerProcessor("silence", Silence);';
window.start = async () => {
  const context = new AudioContext({ sampleRate: ${rate} });
  await context.audioWorklet.addModule('data:text/javascript;base64,' + btoa(source));
  new AudioWorkletNode(context, 'silence', { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2] }).connect(context.destination);
  await context.resume();
  return context.state;
};
</script>`;
  const body = kind === 'canvas' ? canvas : kind === 'audio' ? silence : musicPage(rate);
  return `<!doctype html><html><body style="margin:0;background:#000">${body}</body></html>`;
}

// The script of a page that plays the show's music at RATE Hz as the show's page does (the
// mixer's glue and hosts/web/worklet.js in the worklet, the mixer's WebAssembly compiled in
// the window and handed over, the show's clock told every second) and draws nothing. Its
// files are read once, for every round.
let musicFiles = null;
function musicPage(rate) {
  if (!musicFiles) {
    const { repoRoot, nativeBuild, webBuild } = require('./lib/reference');
    musicFiles = {
      source: fs.readFileSync(path.join(webBuild, 'tovrainv-mix.js'), 'utf8') +
        fs.readFileSync(path.join(repoRoot, 'hosts', 'web', 'worklet.js'), 'utf8'),
      wasm: fs.readFileSync(path.join(webBuild, 'tovrainv-mix.wasm')).toString('base64'),
      music: fs.readFileSync(path.join(nativeBuild, 'tovra.mod')).toString('base64'),
    };
  }
  const { source, wasm, music } = musicFiles;
  return `<script>
const bytes = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
window.start = async () => {
  const context = new AudioContext({ sampleRate: ${rate} });
  await context.audioWorklet.addModule('data:text/javascript;base64,' + btoa(${JSON.stringify(source)}));
  const node = new AudioWorkletNode(context, 'tovra-music', { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
    processorOptions: { rate: ${rate}, wasm: await WebAssembly.compile(bytes('${wasm}')), module: bytes('${music}'), loop: true,
      volumes: [64, 64, 64, 64] } });
  node.connect(context.destination);
  const ready = new Promise((resolve) => { node.port.onmessage = (e) => { if (e.data.kind !== 'status') resolve(e.data.kind); }; });
  const started = performance.now();
  const clock = () => node.port.postMessage({ kind: 'clock', s: Math.floor(((performance.now() - started) * ${rate}) / 1000) });
  clock();
  setInterval(clock, 1000);
  await context.resume();
  const said = await ready;
  return said === 'ready' ? context.state : 'mixer ' + said;
};
</script>`;
}

// Renderer and GPU process CPU of a bare page (barePage's KIND and SIZES) over SECONDS.
async function bareCost(browser, viewport, kind, sizes, seconds) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tovrainv-measure-')), 'bare.html');
  fs.writeFileSync(file, barePage(kind, sizes));
  const context = await browser.newContext({ viewport });
  try {
    const page = await context.newPage();
    const meter = await cpuMeter(browser, context, page);
    await page.goto(pathToFileURL(file).href);
    if (kind !== 'canvas') {
      // A bare page has had no gesture; the browser is launched to let it sound anyway.
      const state = await page.evaluate(() => window.start());
      if (state !== 'running') throw new Error(`the bare audio context is ${state}`);
    }
    await page.waitForTimeout(1000);
    const a = await meter();
    await page.waitForTimeout(seconds * 1000);
    return difference(a, await meter());
  } finally {
    await context.close();
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
  }
}

// A sampler of the page's renderer process time (DevTools' Performance metrics) and of the
// GPU and browser processes' (SystemInfo), with the time they were taken at; and, where the
// system shows them (Linux's /proc), the CPU seconds of each of the renderer's threads by
// name, so that a figure over its floor shows where it goes.
async function cpuMeter(browser, context, page) {
  const devtools = await context.newCDPSession(page);
  await devtools.send('Performance.enable');
  const system = await browser.newBrowserCDPSession();
  let pid = null;
  return async () => {
    const { metrics } = await devtools.send('Performance.getMetrics');
    const m = Object.fromEntries(metrics.map(({ name, value }) => [name, value]));
    const { processInfo } = await system.send('SystemInfo.getProcessInfo');
    const cpuOf = (type) => processInfo.filter((p) => p.type === type).reduce((s, p) => s + p.cpuTime, 0);
    // The page's renderer: the one whose CPU time is the page's own.
    if (pid === null) {
      const renderers = processInfo.filter((p) => p.type === 'renderer');
      renderers.sort((a, b) => Math.abs(a.cpuTime - m.ProcessTime) - Math.abs(b.cpuTime - m.ProcessTime));
      pid = renderers.length ? renderers[0].id : 0;
    }
    return { time: m.Timestamp, renderer: m.ProcessTime, gpu: cpuOf('GPU'), browser: cpuOf('browser'), threads: threadTimes(pid) };
  };
}

// What the threads of process PID are called on the page's side of the figures.
const THREAD_NAMES = { Compositor: 'compositor', ThreadPoolForeg: 'thread pool', 'Realtime AudioW': 'audio worklet', AudioOutputDevi: 'audio output' };

// CPU seconds of each thread of process PID by name (the main thread as "main"), from
// /proc; empty where there is none.
function threadTimes(pid) {
  const times = {};
  const ticks = 100; // USER_HZ, the unit of /proc's times on every Linux
  let tasks = [];
  try {
    tasks = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    return times;
  }
  for (const task of tasks) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const name = task === String(pid) ? 'main' : THREAD_NAMES[comm] || 'other';
      times[name] = (times[name] || 0) + (Number(fields[11]) + Number(fields[12])) / ticks;
    } catch {
      // the thread has ended
    }
  }
  return times;
}

// B - A, field by field (the threads name by name).
function difference(a, b) {
  const threads = {};
  for (const name of new Set([...Object.keys(a.threads || {}), ...Object.keys(b.threads || {})])) {
    threads[name] = ((b.threads || {})[name] || 0) - ((a.threads || {})[name] || 0);
  }
  return { time: b.time - a.time, renderer: b.renderer - a.renderer, gpu: b.gpu - a.gpu, browser: b.browser - a.browser, threads };
}

// Shares of one core: { renderer, gpu, browser, threads } in per cent of the span's time.
function shares(d) {
  const pct = (x) => (100 * x) / d.time;
  const threads = Object.fromEntries(Object.entries(d.threads || {}).map(([name, t]) => [name, pct(t)]));
  return { renderer: pct(d.renderer), gpu: pct(d.gpu), browser: pct(d.browser), seconds: d.time, threads };
}

// The threads of shares S over a twentieth of a point, main first ("" for none).
function threadsSaid(s) {
  const order = ['main', 'compositor', 'thread pool', 'audio worklet', 'audio output', 'other'];
  return order.filter((name) => s.threads && s.threads[name] > 0.05)
    .map((name) => `${name} ${s.threads[name].toFixed(1)}%`).join(', ');
}

function said(s) {
  const threads = threadsSaid(s);
  return `renderer ${s.renderer.toFixed(1)}% of one core over ${s.seconds.toFixed(1)} s ` +
    `(GPU process ${s.gpu.toFixed(1)}%, browser process ${s.browser.toFixed(1)}%)` +
    (threads ? `; its threads: ${threads}` : '');
}

const OPENINGS = 6;
const MostPageBytes = 1000000;
const MostOpenMs = 100;

// When PAGE, opened and at the dialogue, reached each step of its opening (its performance
// marks, where the page sets them) and its first refresh, in milliseconds from navigation.
async function openingOf(page) {
  const { clock, marks } = await page.evaluate(() => ({
    clock: window.__tovraClock,
    marks: performance.getEntriesByType('mark').map((m) => ({ name: m.name, at: m.startTime })),
  }));
  const keyAt = clock.states.find((s) => s.state === 'key').at;
  const steps = marks.map((m) => `${m.name} ${m.at.toFixed(0)}`).join(', ');
  return {
    firstRefresh: clock.firstRefresh,
    said: `${steps ? steps + ', ' : ''}state "key" ${keyAt.toFixed(0)}, first refresh ${clock.firstRefresh.toFixed(0)} ms`,
  };
}

const KEYS = ['y', '5', 'Space', 'Space', 'Space', 'Space', 'Space', 'Escape'];
const SCRIPT = 'y,5,space*5,esc';
const RATE = 22000; // the mixing rate the "5" answers

// Every figure at one VIEWPORT, the show's page in BROWSER and the bare pages in BARE;
// returns the ones the summary gives.
async function measureAt(browser, bare, viewport, o, recording) {
  const { awaitState, pressAndAwait, pageState, launch } = require('./lib/browser');
  const { pageFile } = require('./lib/reference');
  const result = {};
  console.log(`\n--- viewport ${viewport.width}x${viewport.height} ---`);
  const context = await browser.newContext({ viewport });
  await context.addInitScript(stateClock);
  const page = await context.newPage();
  const sample = await cpuMeter(browser, context, page);

  // The dialogue's time is the median of OPENINGS: this page's, and as many more before it,
  // each in a browser of its own, since a browser keeps the WebAssembly it compiled for the
  // next opening of the same bytes.
  const openings = [];
  for (let i = 1; i < OPENINGS; i++) {
    const fresh = await launch();
    try {
      const other = await fresh.newContext({ viewport });
      await other.addInitScript(stateClock);
      const otherPage = await other.newPage();
      await otherPage.goto(pathToFileURL(pageFile).href, { waitUntil: 'commit' });
      await awaitState(otherPage, 'key', { after: 0, timeout: 60000 });
      openings.push(await openingOf(otherPage));
    } finally {
      await fresh.close();
    }
  }
  const opened = Date.now();
  await page.goto(pathToFileURL(pageFile).href, { waitUntil: 'commit' });
  await awaitState(page, 'key', { after: 0, timeout: 60000 });
  const wall = Date.now() - opened;
  openings.push(await openingOf(page));
  console.log(`dialogue on screen (${wall} ms as seen from outside, the last):`);
  for (const o of openings) console.log(`  ${o.said}`);
  const firsts = openings.map((o) => o.firstRefresh).sort((a, b) => a - b);
  result.open = (firsts[(firsts.length - 1) >> 1] + firsts[firsts.length >> 1]) / 2;
  console.log(`  median first refresh of ${openings.length}: ${result.open.toFixed(0)} ms`);

  let s0 = await sample();
  await page.waitForTimeout(o.idle * 1000);
  let s1 = await sample();
  console.log(`waiting at the dialogue (text mode), ${o.idle} s: ${said(shares(difference(s0, s1)))}`);

  const showStart = await sample();
  await pressAndAwait(page, KEYS[0]);
  await pressAndAwait(page, KEYS[1]);
  s0 = await sample();
  await page.waitForTimeout(o.idle * 1000);
  s1 = await sample();
  const wait = difference(s0, s1);
  result.pageOne = shares(wait);
  console.log(`waiting on text page 1, ${o.idle} s: ${said(result.pageOne)}`);
  const canvas = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    return { width: c.width, height: c.height, cssWidth: r.width, cssHeight: r.height };
  });
  for (const key of KEYS.slice(2, -1)) await pressAndAwait(page, key);
  const end = await pressAndAwait(page, KEYS[KEYS.length - 1], 'end');
  const showEnd = await sample();
  // The show without the measured wait on page 1.
  const whole = difference(showStart, showEnd);
  const played = difference(wait, whole);
  result.show = shares(played);
  console.log(`the show with music (${RATE} Hz), "y" to the closing line, without the wait on page 1: ${said(result.show)}`);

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
  const quiet = await browser.newContext({ viewport });
  const quietPage = await quiet.newPage();
  const quietMeter = await cpuMeter(browser, quiet, quietPage);
  await quietPage.goto(pathToFileURL(pageFile).href, { waitUntil: 'commit' });
  await awaitState(quietPage, 'key', { after: 0, timeout: 60000 });
  await pressAndAwait(quietPage, 'n');
  const q0 = await quietMeter();
  await quietPage.waitForTimeout(o.idle * 1000);
  result.pageOneQuiet = shares(difference(q0, await quietMeter()));
  console.log(`waiting on text page 1 without music ("n"), ${o.idle} s: ${said(result.pageOneQuiet)}`);
  await quiet.close();

  result.bareCanvas = shares(await bareCost(bare, viewport, 'canvas', canvas, o.idle));
  console.log(`the browser's own: a bare ${canvas.width}x${canvas.height} canvas (the page's on text page 1) shown at ` +
    `${canvas.cssWidth}x${canvas.cssHeight} and put whole at every animation frame: ${said(result.bareCanvas)}`);
  result.bareAudio = shares(await bareCost(bare, viewport, 'audio', { rate: RATE }, o.idle));
  console.log(`the browser's own: a bare audio worklet at ${RATE} Hz playing silence: ${said(result.bareAudio)}`);
  result.music = shares(await bareCost(bare, viewport, 'music', { rate: RATE }, o.idle));
  console.log(`the show's music alone, mixed in the page's worklet at ${RATE} Hz, nothing drawn: ${said(result.music)}`);
  return result;
}

// The video of the show at 720x540, 30 fps, a 5 s hold: made by the capture tool, then in
// the page, each timed from start to the finished file.
async function measureVideo(browser) {
  const { nativeBuild } = require('./lib/reference');
  const { openShow } = require('./lib/browser');
  const { writeVideoPage, makeVideoIn } = require('./lib/video');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrainv-measure-video-'));
  try {
    const size = '720x540', fps = 30, hold = 5;
    const tool = path.join(dir, 'show.webm');
    const started = process.hrtime.bigint();
    execFileSync('./tovrainv-capture', ['--video', tool, '--size', size, '--fps', String(fps), '--hold', String(hold)], {
      cwd: nativeBuild, stdio: ['ignore', 'ignore', 'pipe'],
    });
    const toolSeconds = Number(process.hrtime.bigint() - started) / 1e9;
    const length = Number(execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', tool]));
    const { context, page } = await openShow(browser, pathToFileURL(writeVideoPage(dir)).href);
    const made = await makeVideoIn(page, { size, fps, hold }, path.join(dir, 'page.video'));
    await context.close();
    if (!made.ok) throw new Error(`the page made no video: ${made.reason}`);
    console.log(`\nvideo ${size} at ${fps} fps, pages held ${hold} s: the show lasts ${length.toFixed(1)} s`);
    console.log(`  capture tool --video: ${toolSeconds.toFixed(1)} s (${(length / toolSeconds).toFixed(1)}x real time)`);
    console.log(`  the page (${made.type}, ${(made.bytes / 1048576).toFixed(1)} MiB): ${made.seconds.toFixed(1)} s ` +
      `(${(length / made.seconds).toFixed(1)}x real time; goal: under ${(length / 2).toFixed(1)} s)`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function main() {
  const o = options();
  const { pageFile, capture } = require('./lib/reference');
  const { launch } = require('./lib/browser');
  if (o.videoOnly) {
    const browser = await launch();
    try {
      await measureVideo(browser);
    } finally {
      await browser.close();
    }
    return;
  }

  const size = fs.statSync(pageFile).size;
  console.log(`file: ${pageFile}`);
  console.log(`size: ${size} bytes (${(size / 1048576).toFixed(2)} MiB; limit 3 MiB)`);
  const recording = capture('measure', SCRIPT, { frames: false });

  const browser = await launch();
  // The bare pages in a browser of their own, which lets a page sound without a gesture; the
  // show's page is answered by keys, as a person would.
  const bare = await launch({ extraArgs: ['--autoplay-policy=no-user-gesture-required'] });
  const results = [];
  try {
    for (const viewport of o.viewports) {
      const rounds = [];
      for (let k = 0; k < o.rounds; k++) rounds.push(await measureAt(browser, bare, viewport, o, recording));
      results.push({ viewport, rounds });
    }
    await measureVideo(browser);
  } finally {
    await browser.close();
    await bare.close();
  }
  const f = (x) => `${x.toFixed(1)}%`.padStart(7);
  console.log('\nsummary (per cent of one core; the show with music without the wait on page 1):');
  console.log('  viewport    open   show: renderer  +GPU   page 1: renderer  quiet   bare canvas: renderer  +GPU   bare audio   music alone');
  const row = (label, r) =>
    console.log(`  ${label.padEnd(10)} ${`${r.open.toFixed(0)} ms`.padStart(6)}` +
      `        ${f(r.show.renderer)} ${f(r.show.renderer + r.show.gpu)}           ${f(r.pageOne.renderer)} ${f(r.pageOneQuiet.renderer)}` +
      `                ${f(r.bareCanvas.renderer)} ${f(r.bareCanvas.renderer + r.bareCanvas.gpu)}      ${f(r.bareAudio.renderer)}` +
      `       ${f(r.music.renderer)}`);
  for (const { viewport, rounds } of results) {
    const at = `${viewport.width}x${viewport.height}`;
    rounds.forEach((r, k) => row(rounds.length > 1 ? `${at} #${k + 1}` : at, r));
    if (rounds.length > 1) row(`${at} med`, medianOf(rounds));
  }
  // The page's goals, each against the floor this run measured beside it.
  const said = (met) => (met ? 'met' : 'MISSED');
  console.log('\ngoals:');
  console.log(`  the page at most ${MostPageBytes} bytes: ${size} bytes, ${said(size <= MostPageBytes)}`);
  // With several rounds, each figure is the median of the rounds' own: the page and its floor
  // are measured side by side in a round, so the page's excess over the floor is taken round
  // by round before its median is. The floors alone move by 3 points from one run to the next.
  if (o.rounds > 1) console.log(`  (medians of ${o.rounds} rounds; the excesses over the floors taken round by round)`);
  for (const { viewport, rounds } of results) {
    const at = `${viewport.width}x${viewport.height}`;
    const points = (x) => `${x.toFixed(1)} points`;
    const open = median(rounds.map((r) => r.open));
    const showOver = median(rounds.map((r) => r.show.renderer - r.bareCanvas.renderer));
    const pageOneOver = median(rounds.map((r) => r.pageOne.renderer - r.bareAudio.renderer));
    const gpuOver = median(rounds.map((r) => r.show.gpu - r.bareCanvas.gpu));
    console.log(`  ${at}: the dialogue within ${MostOpenMs} ms: ${open.toFixed(0)} ms, ${said(open <= MostOpenMs)}`);
    console.log(`  ${at}: the show's renderer at most 2 points over the bare canvas: ${points(showOver)}, ${said(showOver <= 2)}`);
    console.log(`  ${at}: page 1 at most 1 point over the bare worklet: ${points(pageOneOver)}, ${said(pageOneOver <= 1)}`);
    console.log(`  ${at}: the show's GPU process no more than the bare canvas's: ${points(gpuOver)} over, ${said(gpuOver <= 0)}`);
    // Not goals: the same figures with the music's own cost (its worklet and mixer playing
    // alone) taken off, which is what the program and its pictures cost over the browser's.
    const showOverBoth = median(rounds.map((r) => r.show.renderer - r.bareCanvas.renderer - r.music.renderer));
    const pageOneOverMusic = median(rounds.map((r) => r.pageOne.renderer - r.music.renderer));
    console.log(`  ${at}: (the show's renderer over the bare canvas and the music alone together: ${points(showOverBoth)}; ` +
      `page 1 over the music alone: ${points(pageOneOverMusic)})`);
  }
  // Where the renderer's time goes, thread by thread (where the system tells).
  for (const { viewport, rounds } of results) {
    const m = medianOf(rounds);
    if (!threadsSaid(m.show)) continue;
    console.log(`\nthe renderer's threads at ${viewport.width}x${viewport.height}${rounds.length > 1 ? ' (medians)' : ''}:`);
    console.log(`  the show:          ${threadsSaid(m.show)}`);
    console.log(`  page 1:            ${threadsSaid(m.pageOne)}`);
    console.log(`  the bare canvas:   ${threadsSaid(m.bareCanvas)}`);
    console.log(`  the bare worklet:  ${threadsSaid(m.bareAudio)}`);
    console.log(`  the music alone:   ${threadsSaid(m.music)}`);
  }
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The rounds' results with every number the median of that number over the rounds.
function medianOf(rounds) {
  const of = (values) => (typeof values[0] === 'number' ? median(values)
    : Object.fromEntries(Object.keys(values[0])
      .filter((key) => typeof values[0][key] !== 'string' && values.every((v) => typeof v[key] === typeof values[0][key]))
      .map((key) => [key, of(values.map((v) => v[key]))])));
  return of(rounds);
}

main().catch((error) => {
  console.error(`measure.js: ${error.stack || error}`);
  process.exit(1);
});
