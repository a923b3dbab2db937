'use strict';
// Headless Chromium from the system, driven by playwright-core, and the page's side of the
// tests: its state in document.documentElement.dataset, the canvas read back as RGBA, and a
// tap on everything that reaches the page's audio destination.
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');

// The browser the system has: $CHROMIUM, else chromium (or chromium-browser) on PATH.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir || '.', name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('chromium not found on PATH (tools/install-deps.sh installs it; or set $CHROMIUM)');
}

// The network is closed: these keep Chromium from trying it on its own account.
function launch({ extraArgs = [] } = {}) {
  const args = [
    ...extraArgs,
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
    '--disable-gpu',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: findChromium(), args });
}

// The recorder's processor, added to the page's audio worklet from a data: URL (which is no
// request), beside each module the page adds.
const TAP_PROCESSOR = `
class TovraTap extends AudioWorkletProcessor {
  constructor() {
    super();
    this.left = new Float32Array(1024);
    this.right = new Float32Array(1024);
    this.fill = 0;
    this.recorded = 0;
    this.expect = -1;
    this.fed = false;
  }
  process(inputs) {
    const input = inputs[0];
    const n = input.length ? input[0].length : 128;
    // The context's frames go on by a quantum each time: a jump is quanta it rendered
    // without this node, which are missing here; an input with no channels, silence fed in.
    if (this.expect < 0) this.port.postMessage({ start: currentFrame });
    if (this.expect >= 0 && currentFrame !== this.expect) {
      this.port.postMessage({ jump: { at: this.recorded, from: this.expect, to: currentFrame } });
    }
    const fed = input.length > 0;
    if (this.fed && !fed) this.port.postMessage({ unfed: this.recorded });
    this.fed = fed;
    this.expect = currentFrame + n;
    this.recorded += n;
    for (let i = 0; i < n; i++) {
      this.left[this.fill] = input.length ? input[0][i] : 0;
      this.right[this.fill] = input.length > 1 ? input[1][i] : this.left[this.fill];
      if (++this.fill === this.left.length) {
        this.port.postMessage({ left: this.left, right: this.right }, [this.left.buffer, this.right.buffer]);
        this.left = new Float32Array(1024);
        this.right = new Float32Array(1024);
        this.fill = 0;
      }
    }
    return true;
  }
}
registerProcessor('tovra-tap', TovraTap);
`;

// The recorder's module as the data: URL the page's worklet loads it from.
function tapProcessorUrl() {
  return `data:text/javascript;base64,${Buffer.from(TAP_PROCESSOR).toString('base64')}`;
}

// Runs in the page before its own scripts. Whatever is connected to an AudioDestinationNode
// is connected to a recorder too (an AudioWorkletNode of ours, its silent output pulled by
// the destination), which keeps every frame in order: window.__tovraTap.
function audioTapScript({ tapUrl, seconds }) {
  // A document with no AudioWorklet (a browser's own blank page before the page) has
  // nothing to tap.
  if (typeof AudioWorklet === 'undefined' || typeof AudioNode === 'undefined') return;
  const connect = AudioNode.prototype.connect;
  const addModule = AudioWorklet.prototype.addModule;
  const loaded = new WeakMap(); // AudioWorklet -> promise of our module
  const ready = new WeakSet(); // AudioWorklets that have our module
  const taps = new WeakMap(); // BaseAudioContext -> tap node
  const tap = {
    rate: 0,
    connections: 0,
    frames: 0,
    left: null,
    right: null,
    errors: [],
    jumps: [], // { at: the tap's frame, from, to: the context's frames } where quanta went by unrecorded
    unfed: [], // the tap's frames where its input stopped having channels (silence fed in)
    start: -1, // the context's frame of the tap's first
    context: null,
    // Each key as the page got it: { key, frame }, FRAME the tap's frame the context was at
    // (told by its clock, not by the tap's messages, which the main thread may hold up).
    keys: [],
    states: [], // the program's steps (the page's data-state) with the tap's frame at each
    // Interleaved frames FIRST.. (up to COUNT), as base64 of little-endian float32.
    export(first, count) {
      const n = Math.max(0, Math.min(count, this.frames - first));
      const out = new Float32Array(2 * n);
      for (let i = 0; i < n; i++) {
        out[2 * i] = this.left[first + i];
        out[2 * i + 1] = this.right[first + i];
      }
      const bytes = new Uint8Array(out.buffer);
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000)
        s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(s);
    },
    // The first frame with a sample other than zero, or -1.
    firstSound() {
      for (let i = 0; i < this.frames; i++) if (this.left[i] !== 0 || this.right[i] !== 0) return i;
      return -1;
    },
  };
  window.__tovraTap = tap;
  // Registered before the page's own handler, so it sees each key as the page is given it.
  const tapFrame = () => {
    const c = tap.context;
    return c && tap.start >= 0 ? Math.round(c.currentTime * c.sampleRate) - tap.start : -1;
  };
  window.addEventListener('keydown', (event) => {
    if (tap.keys.length < 1000) tap.keys.push({ key: event.key, frame: tapFrame() });
  }, true);
  // The moment each step is set, by the context's clock: a mutation's callback runs as soon
  // as the page's script that set it is done, with no round trip to the test in between.
  new MutationObserver((records) => {
    for (const r of records) {
      const state = r.target.dataset && r.target.dataset.state;
      if (r.target === document.documentElement && state && tap.states.length < 1000) {
        tap.states.push({ state, frame: tapFrame() });
      }
    }
  }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-state'] });
  const load = (worklet) => {
    if (!loaded.has(worklet)) loaded.set(worklet, addModule.call(worklet, tapUrl).then(() => { ready.add(worklet); }));
    return loaded.get(worklet);
  };
  // Our module joins every module the page adds, so its processor is there by the time the
  // page makes its own node and connects it.
  AudioWorklet.prototype.addModule = function (url, options) {
    return Promise.all([addModule.call(this, url, options), load(this)]).then(() => undefined);
  };
  const makeTap = (context) => {
    const node = new AudioWorkletNode(context, 'tovra-tap', {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      channelCount: 2,
      channelCountMode: 'explicit',
      channelInterpretation: 'speakers',
    });
    tap.rate = context.sampleRate;
    tap.left = new Float32Array(Math.ceil(seconds * context.sampleRate));
    tap.right = new Float32Array(tap.left.length);
    node.port.onmessage = ({ data }) => {
      if (data.jump) {
        if (tap.jumps.length < 100) tap.jumps.push(data.jump);
        return;
      }
      if (data.start !== undefined) {
        tap.start = data.start;
        return;
      }
      if (data.unfed !== undefined) {
        if (tap.unfed.length < 100) tap.unfed.push(data.unfed);
        return;
      }
      const n = Math.min(data.left.length, tap.left.length - tap.frames);
      tap.left.set(data.left.subarray(0, n), tap.frames);
      tap.right.set(data.right.subarray(0, n), tap.frames);
      tap.frames += n;
    };
    connect.call(node, context.destination);
    taps.set(context, node);
    tap.context = context;
    return node;
  };
  // The tap joins before the node reaches the destination, at once where our module is
  // there (a page that waited for its own module has ours too): a node that sounds from its
  // first quantum is heard from there, not from whenever a promise lets the tap join.
  AudioNode.prototype.connect = function (target, output, input) {
    if (target instanceof AudioDestinationNode && this.context !== undefined) {
      tap.connections++;
      const from = this;
      const context = this.context;
      const join = () => connect.call(from, taps.get(context) || makeTap(context), output || 0);
      if (taps.has(context) || ready.has(context.audioWorklet)) join();
      else
        load(context.audioWorklet)
          .then(join)
          .catch((e) => tap.errors.push(String(e)));
    }
    return connect.apply(this, arguments);
  };
}

// One page of the show in a fresh browser context: every request (but for the page itself
// and data: URLs) and every error it makes is kept in LOG. TAP_SECONDS > 0 records the first
// seconds of what reaches the audio destination; MOBILE emulates a phone's touch screen,
// HAS_TOUCH gives any page a touch screen. INIT ({ script, arg }) runs in the page before
// anything else (before the tap).
async function openShow(browser, url, { viewport = { width: 960, height: 720 }, scale = 1, tapSeconds = 0, mobile = false, hasTouch = mobile, init = null } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: scale, isMobile: mobile, hasTouch });
  if (init) await context.addInitScript(init.script, init.arg);
  const log = { requests: [], errors: [] };
  context.on('request', (request) => {
    const u = request.url();
    if (u !== url && !u.startsWith('data:')) log.requests.push(`${request.method()} ${u}`);
  });
  if (tapSeconds > 0) {
    await context.addInitScript(audioTapScript, { tapUrl: tapProcessorUrl(), seconds: tapSeconds });
  }
  const page = await context.newPage();
  // Playwright does not report what a file:// page loads from disk; the DevTools protocol does.
  const devtools = await context.newCDPSession(page);
  await devtools.send('Network.enable');
  devtools.on('Network.requestWillBeSent', ({ request, type }) => {
    const u = request.url;
    if (u !== url && !u.startsWith('data:')) log.requests.push(`${request.method} ${u} (${type})`);
  });
  page.on('pageerror', (error) => log.errors.push(`page error: ${error.message}`));
  page.on('crash', () => log.errors.push('the page crashed'));
  page.on('console', (message) => {
    if (message.type() === 'error') log.errors.push(`console error: ${message.text()}`);
  });
  await page.goto(url, { waitUntil: 'load' });
  return { context, page, log };
}

async function pageState(page) {
  return page.evaluate(() => ({ ...document.documentElement.dataset }));
}

// Waits until the page is in state WANTED with more than AFTER refreshes presented; fails
// at once on a run-time stop (or an end not waited for) and with the page's state on a time-out.
async function awaitState(page, wanted, { after = -1, timeout = 60000 } = {}) {
  try {
    await page.waitForFunction(
      ([w, a]) => {
        const d = document.documentElement.dataset;
        return (d.state === w && Number(d.refreshes) > a) || d.state === 'stop' || (d.state === 'end' && w !== 'end');
      },
      [wanted, after],
      { timeout, polling: 50 },
    );
  } catch (error) {
    throw new Error(`the page never reached state "${wanted}": ${JSON.stringify(await pageState(page))}`);
  }
  const state = await pageState(page);
  if (state.state !== wanted) throw new Error(`waiting for state "${wanted}", the page is ${JSON.stringify(state)}`);
  return state;
}

// Presses KEY on a page that waits for one, then waits for state WANTED ("key": the next
// key read; "end") after at least one more refresh; resolves to the page's state then.
async function pressAndAwait(page, key, wanted = 'key', timeout = 60000) {
  const before = await pageState(page);
  if (before.state !== 'key') throw new Error(`pressing ${key}: the page does not wait for a key: ${JSON.stringify(before)}`);
  await page.keyboard.press(key);
  return awaitState(page, wanted, { after: Number(before.refreshes), timeout });
}

// The canvas's backing store as the page put it: { width, height, rgba }, read through a 2D
// copy so it works whatever context the page draws with; and where the canvas lies on the
// page, in CSS pixels (cssLeft, cssTop, cssWidth, cssHeight).
async function readCanvas(page) {
  const { width, height, data, cssLeft, cssTop, cssWidth, cssHeight } = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const copy = document.createElement('canvas');
    copy.width = screen.width;
    copy.height = screen.height;
    const ctx = copy.getContext('2d', { willReadFrequently: true });
    ctx.drawImage(screen, 0, 0);
    const bytes = ctx.getImageData(0, 0, copy.width, copy.height).data;
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    const box = screen.getBoundingClientRect();
    return {
      width: copy.width, height: copy.height, data: btoa(s),
      cssLeft: box.left, cssTop: box.top, cssWidth: box.width, cssHeight: box.height,
    };
  });
  return { width, height, cssLeft, cssTop, cssWidth, cssHeight, rgba: Buffer.from(data, 'base64') };
}

// A page read and driven through DevTools' Runtime.evaluate over SESSION (a CDP session of
// it), with userGesture false: what it does gives the page no user activation, as a script's
// events give none (Playwright's own calls would give one). look(expression) resolves to the
// expression's value; waitFor(expression, seconds) polls it until it is true and rejects
// with the page's state after SECONDS.
function devtoolsEvaluator(session) {
  const look = async (expression) => {
    const { result, exceptionDetails } = await session.send('Runtime.evaluate', {
      expression, userGesture: false, returnByValue: true, awaitPromise: true,
    });
    if (exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(exceptionDetails)}`);
    return result.value;
  };
  const waitFor = async (expression, seconds) => {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      if (await look(expression)) return;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error(`never true: ${expression}: ${JSON.stringify(await look('({ ...document.documentElement.dataset })'))}`);
  };
  return { look, waitFor };
}

module.exports = {
  devtoolsEvaluator,
  findChromium,
  launch,
  openShow,
  pageState,
  awaitState,
  pressAndAwait,
  readCanvas,
  audioTapScript,
  tapProcessorUrl,
};
