'use strict';
// The page's music context from its start to its close, run in node on a stand-in
// AudioContext and worklet node (no browser): held until a gesture and started by one, the
// clock's cadence while it runs and while it is suspended, the ways a browser refuses it, the
// close once the music has been heard to its stop and the program has ended, and no close
// while the program waits for an animation frame. The page's own audio and screen scripts
// run; the rest of the page is stood in for.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const pageDir = path.join(__dirname, '..', '..', 'hosts', 'web', 'page');
const scripts = ['screen.js', 'audio.js'].map((name) => ({
  name,
  source: fs.readFileSync(path.join(pageDir, name), 'utf8'),
}));
const RATE = 22000;
const CLOCK_MS = 1000; // the host's cadence, as web_audio.cpp hands it to the open

// Lets every promise settled so far run its handlers.
const settle = () => new Promise((resolve) => setImmediate(resolve));

// Timers on a clock of their own, moved on by advance(ms) in the order they fall due.
function fakeTimers() {
  let now = 0, next = 1;
  const timers = new Map();
  return {
    setTimeout(f, ms) {
      const id = next++;
      timers.set(id, { at: now + Math.max(0, ms || 0), f });
      return id;
    },
    clearTimeout(id) {
      timers.delete(id);
    },
    async advance(ms) {
      const end = now + ms;
      for (;;) {
        await settle();
        let due = null;
        for (const [id, t] of timers) {
          if (t.at <= end && (!due || t.at < due.at)) {
            due = { id, ...t };
          }
        }
        if (!due) {
          break;
        }
        timers.delete(due.id);
        now = due.at;
        due.f();
      }
      now = end;
      await settle();
    },
  };
}

// The page's audio in a scope of its own. BROWSER: starts ('running', or 'suspended': held by
// the browser's policy), resumes ('gesture': inside a user's gesture only, 'never': no output
// to run on), worklet ('loads', 'refused', 'none'), noAudio (no Web Audio at all), refusesRate.
function makePage(browser = {}) {
  const { starts = 'running', resumes = 'gesture', worklet = 'loads', noAudio = false, refusesRate = false } = browser;
  const clock = fakeTimers();
  const shown = {};
  const warnings = [];
  const contexts = [];
  const nodes = [];
  const frames = new Map();
  let nextFrameId = 1;
  let pumps = 0;
  const element = () => ({ clientWidth: 0, clientHeight: 0, style: {}, addEventListener() {}, getContext: () => ({}) });
  const scope = {
    console,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    requestAnimationFrame(f) {
      frames.set(nextFrameId, f);
      return nextFrameId++;
    },
    cancelAnimationFrame(id) {
      frames.delete(id);
    },
    btoa: (text) => Buffer.from(text, 'latin1').toString('base64'),
    addEventListener() {},
    navigator: { userActivation: { isActive: false } },
    document: { hidden: false, getElementById: element, addEventListener() {} },
    Module: {
      _web_resize() {},
      _web_audio_pump() {
        pumps++;
      },
    },
    TovraWorkletSource: '',
    TovraWatch: {
      set(name, value) {
        shown[name] = value;
      },
      warnOnce(text) {
        warnings.push(text);
      },
    },
    TovraMixerWasm: { bytes: () => Promise.resolve(new Uint8Array(8)), compiled: () => Promise.resolve({}) },
  };
  scope.window = scope;

  class FakeContext {
    constructor({ sampleRate }) {
      if (refusesRate) {
        throw new Error(`${sampleRate} Hz is not supported`);
      }
      Object.assign(this, { sampleRate, state: starts, baseLatency: 0.01, destination: {}, closes: 0, listeners: [] });
      if (worklet !== 'none') {
        this.audioWorklet = {
          addModule: () => (worklet === 'refused' ? Promise.reject(new Error('refused')) : Promise.resolve()),
        };
      }
      contexts.push(this);
    }
    addEventListener(type, f) {
      if (type === 'statechange') {
        this.listeners.push(f);
      }
    }
    // The browser moves the context to STATE and says so.
    become(state) {
      this.state = state;
      for (const f of this.listeners) {
        f();
      }
    }
    resume() {
      if (resumes === 'gesture' && scope.navigator.userActivation.isActive && this.state === 'suspended') {
        Promise.resolve().then(() => this.become('running'));
      }
      return Promise.resolve();
    }
    close() {
      this.closes++;
      this.state = 'closed';
      return Promise.resolve();
    }
  }
  class FakeNode {
    constructor(context, name, options) {
      Object.assign(this, { context, name, options, posted: [], disconnected: false, onprocessorerror: null });
      this.port = { postMessage: (m) => this.posted.push(m), onmessage: null };
      nodes.push(this);
    }
    connect() {}
    disconnect() {
      this.disconnected = true;
    }
    // The worklet's mixer says M to the page.
    say(m) {
      if (this.port.onmessage) {
        this.port.onmessage({ data: m });
      }
    }
  }
  if (!noAudio) {
    scope.AudioContext = FakeContext;
  }
  scope.AudioWorkletNode = FakeNode;
  vm.createContext(scope);
  for (const { name, source } of scripts) {
    vm.runInContext(source, scope, { filename: name });
  }
  const audio = scope.TovraAudio;
  return {
    audio,
    shown,
    warnings,
    contexts,
    nodes,
    clock,
    pumps: () => pumps,
    // A key or tap that answers with RATE Hz (0: no rate answer), inside a user's gesture
    // unless TRUSTED is false (a script's key).
    gesture(rate, trusted = true) {
      scope.navigator.userActivation.isActive = trusted;
      audio.gesture(rate);
      scope.navigator.userActivation.isActive = false;
    },
    open: (rate = RATE) => audio.open(rate, new Uint8Array(4), true, [64, 64, 64, 64], CLOCK_MS),
    // The program's wait for the next animation frame, and the frame's coming.
    waitForFrame: () => scope.TovraScreen.nextFrame(-1),
    frame() {
      const due = [...frames.values()];
      frames.clear();
      for (const f of due) {
        f();
      }
    },
  };
}

// A page whose music plays in a running context with its worklet node there.
async function playing(browser) {
  const page = makePage(browser);
  page.gesture(RATE);
  assert.equal(page.open(), true, 'the open found a context');
  await settle();
  assert.equal(page.nodes.length, 1, 'the worklet node is made');
  return page;
}

test('a context the browser holds waits for a gesture, and a gesture starts it', async (t) => {
  await t.test('a rate answered by a script: held, and said so after a second', async () => {
    const page = makePage({ starts: 'suspended' });
    page.gesture(RATE, false);
    assert.equal(page.open(), true);
    assert.equal(page.contexts.length, 1, 'the open takes the context primed at the answer');
    assert.equal(page.shown.audio, 'held');
    await page.clock.advance(1000);
    assert.equal(page.shown.audio, 'held');
    assert.ok(page.warnings.some((w) => /holds the sound back/.test(w)), page.warnings.join('; '));
    page.gesture(0, false);
    await page.clock.advance(1000);
    assert.equal(page.shown.audio, 'held', "a script's key is no gesture");
  });

  await t.test('the next key or tap resumes it, and the mixer hears the clock at once', async () => {
    const page = makePage({ starts: 'suspended' });
    page.gesture(RATE, false);
    page.open();
    await page.clock.advance(1000);
    const before = page.pumps();
    page.gesture(0);
    await settle();
    assert.equal(page.contexts[0].state, 'running');
    assert.equal(page.shown.audio, 'running');
    assert.ok(page.pumps() > before, 'the clock is told the moment it runs');
  });

  await t.test('a gesture that does not start it: no output to run on', async () => {
    const page = makePage({ starts: 'suspended', resumes: 'never' });
    page.gesture(RATE);
    page.open();
    await page.clock.advance(1000);
    assert.equal(page.shown.audio, 'no-output');
    assert.ok(page.warnings.some((w) => /no sound output/.test(w)), page.warnings.join('; '));
  });
});

test('a running context hears the clock at the host cadence; suspended, often, and it comes back', async () => {
  const page = await playing();
  assert.equal(page.shown.audio, 'starting');
  page.nodes[0].say({ kind: 'ready' });
  assert.equal(page.shown.audio, 'running');
  const pumpsIn = async (ms) => {
    const before = page.pumps();
    await page.clock.advance(ms);
    return page.pumps() - before;
  };
  assert.equal(await pumpsIn(4 * CLOCK_MS), 4, 'running');
  page.contexts[0].become('suspended');
  assert.equal(page.shown.audio, 'suspended');
  // The pause already begun ends at the running cadence's; the stamps come often after it.
  await page.clock.advance(CLOCK_MS);
  assert.equal(await pumpsIn(1000), 1000 / 40, 'suspended');
  const before = page.pumps();
  page.contexts[0].become('running');
  assert.equal(page.shown.audio, 'running');
  assert.equal(page.pumps(), before + 1, 'one more stamp the moment it runs again');
  assert.equal(page.contexts[0].closes, 0);
});

test('a browser that refuses the music: the show goes on without it, its context closed', async (t) => {
  const cases = [
    { name: 'no Web Audio', browser: { noAudio: true }, opens: false, shown: 'none', contexts: 0, warning: /no Web Audio/ },
    { name: 'a refused rate', browser: { refusesRate: true }, opens: false, shown: 'none', contexts: 0, warning: /refuses sound at 22000 Hz/ },
    // One made at the rate answer, one more at the open: each is closed.
    { name: 'no AudioWorklet', browser: { worklet: 'none' }, opens: false, shown: 'none', contexts: 2, warning: /no AudioWorklet/ },
    { name: 'a worklet that does not load', browser: { worklet: 'refused' }, opens: true, shown: 'failed', contexts: 1, warning: /does not load/ },
    {
      name: "a mixer that does not run in the worklet", opens: true, shown: 'failed', contexts: 1, warning: /mixer does not run/,
      act: (page) => page.nodes[0].say({ kind: 'failed', message: 'no memory' }),
    },
    {
      name: 'a worklet that stops with an error', opens: true, shown: 'failed', contexts: 1, warning: /stopped with an error/,
      act: (page) => page.nodes[0].onprocessorerror(),
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = makePage(c.browser);
      page.gesture(RATE);
      assert.equal(page.open(), c.opens, 'what the open says');
      await settle();
      if (c.act) {
        c.act(page);
      }
      await page.clock.advance(100);
      assert.equal(page.shown.audio, c.shown);
      assert.equal(page.contexts.length, c.contexts, 'contexts made');
      for (const context of page.contexts) {
        assert.equal(context.closes, 1, 'the context is closed once');
      }
      for (const node of page.nodes) {
        assert.ok(node.disconnected, 'the node is let go');
      }
      assert.ok(page.warnings.some((w) => c.warning.test(w)), page.warnings.join('; '));
      const pumps = page.pumps();
      await page.clock.advance(1000);
      assert.equal(page.pumps(), pumps, 'no clock for a music that is gone');
    });
  }
});

test('the music closes once heard to its stop and once the program has ended', async (t) => {
  const latencyAndMargin = 1000 * (0.01 + 0.5);
  await t.test('heard to its stop first: the close waits for the program to end', async () => {
    const page = await playing();
    page.audio.stop(5000);
    assert.deepEqual({ ...page.nodes[0].posted.at(-1) }, { kind: 'stop', s: 5000 }, 'the stop told to the mixer');
    page.nodes[0].say({ kind: 'ended' });
    await page.clock.advance(10000);
    assert.equal(page.contexts[0].closes, 0, 'closed while the program still runs');
    page.audio.programEnds();
    await settle();
    assert.equal(page.contexts[0].closes, 1);
    assert.equal(page.shown.audio, 'closed');
  });

  await t.test('the program ended first: the close comes after the output has played the end', async () => {
    const page = await playing();
    page.audio.stop(5000);
    page.audio.programEnds();
    page.nodes[0].say({ kind: 'ended' });
    await page.clock.advance(latencyAndMargin - 1);
    assert.equal(page.contexts[0].closes, 0, 'closed before the last sound was heard');
    await page.clock.advance(1);
    assert.equal(page.contexts[0].closes, 1);
    assert.equal(page.shown.audio, 'closed');
  });

  await t.test('a stop the mixer never reports closes after three seconds', async () => {
    const page = await playing();
    page.audio.stop(5000);
    page.audio.programEnds();
    await page.clock.advance(2999);
    assert.equal(page.contexts[0].closes, 0);
    await page.clock.advance(1);
    assert.equal(page.contexts[0].closes, 1);
    assert.equal(page.shown.audio, 'closed');
  });

  await t.test('a held context has nothing to play: no stop is sent, it closes at the end', async () => {
    const page = makePage({ starts: 'suspended' });
    page.gesture(RATE, false);
    page.open();
    await settle();
    page.audio.stop(5000);
    assert.ok(!page.nodes[0].posted.some((m) => m.kind === 'stop'), 'a stop was sent');
    await page.clock.advance(5000);
    assert.equal(page.contexts[0].closes, 0);
    page.audio.programEnds();
    await settle();
    assert.equal(page.contexts[0].closes, 1);
    assert.equal(page.shown.audio, 'closed');
  });

  await t.test('a context primed at a rate answer whose music never started closes at the end', async () => {
    const page = makePage();
    page.gesture(RATE);
    page.audio.programEnds();
    await settle();
    assert.equal(page.contexts[0].closes, 1);
    assert.equal(page.shown.audio, undefined, 'a music that never played shows no state');
  });
});

test('a rate answer primes a context at its rate; the open takes it, or one at its own rate', async () => {
  const page = makePage();
  page.gesture(RATE);
  page.gesture(RATE);
  assert.deepEqual(page.contexts.map((c) => c.sampleRate), [RATE], 'one context for one rate');
  page.gesture(44100);
  assert.deepEqual(page.contexts.map((c) => c.sampleRate), [RATE, 44100], 'another rate, another context');
  assert.equal(page.open(11025), true);
  await settle();
  assert.deepEqual(page.contexts.map((c) => c.sampleRate), [RATE, 44100, 11025]);
  assert.deepEqual(page.contexts.map((c) => c.closes), [1, 1, 0], 'the primed ones the open did not take are closed');
  assert.equal(page.nodes[0].context, page.contexts[2]);
});

test('no context closes while the program waits for an animation frame', async (t) => {
  await t.test('the close at the end waits for the frame', async () => {
    const page = await playing();
    page.audio.stop(5000);
    page.nodes[0].say({ kind: 'ended' });
    await page.clock.advance(1000);
    const waited = page.waitForFrame();
    page.audio.programEnds();
    await settle();
    assert.equal(page.contexts[0].closes, 0, 'closed during the frame wait');
    page.frame();
    assert.equal(await waited, 1);
    await settle();
    assert.equal(page.contexts[0].closes, 1);
    assert.equal(page.shown.audio, 'closed');
  });

  await t.test("a primed context another rate answer replaces waits for the wait's end", async () => {
    const page = makePage();
    page.gesture(RATE);
    const frame = page.waitForFrame();
    page.gesture(44100);
    await settle();
    assert.equal(page.contexts[0].closes, 0, 'closed during the frame wait');
    page.frame();
    await frame;
    await settle();
    assert.equal(page.contexts[0].closes, 1);
  });
});
