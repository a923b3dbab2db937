'use strict';
// The music worklet's timing rules, run in node on a stand-in mixer: where the program's
// changes and stop land, what a held context does when it comes back, how a drifting page
// clock is followed, and what a mixer that does not start leaves.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const source = fs.readFileSync(path.join(__dirname, '..', '..', 'hosts', 'web', 'worklet.js'), 'utf8');
const RATE = 22000;
const QUANTUM = 128;
const LEAD = Math.round(RATE * 0.025);

// A stand-in for the mixer module: every frame it mixes is 0.5 on the left and the mixer's
// own frame count on the right; it keeps the frame at which each change came.
function fakeMixer({ opens = true } = {}) {
  const mixer = {
    pos: 0,
    volumes: [],
    closedAt: -1,
    HEAPU8: new Uint8Array(1024),
    HEAPF32: new Float32Array(2 * 4096),
    _mix_module_buffer: () => 0,
    _mix_open: () => (opens ? 1 : 0),
    _mix_volumes(...v) {
      mixer.volumes.push({ at: mixer.pos, v });
    },
    _mix_render(frames, keep) {
      for (let i = 0; i < frames && keep; i++) {
        mixer.HEAPF32[i] = 0.5;
        mixer.HEAPF32[4096 + i] = mixer.pos + i;
      }
      mixer.pos += frames;
      return 0;
    },
    _mix_close() {
      mixer.closedAt = mixer.pos;
    },
  };
  return mixer;
}

// The worklet in a scope of its own, one processor made: { node, mixer, said, run(n) }.
async function makeWorklet(mixerOptions) {
  const mixer = fakeMixer(mixerOptions);
  const said = [];
  let Processor = null;
  const scope = {
    currentFrame: 0,
    currentTime: 0,
    console,
    Math,
    Promise,
    AudioWorkletProcessor: class {
      constructor() {
        this.port = { postMessage: (m) => said.push(m), onmessage: null };
      }
    },
    registerProcessor: (name, cls) => {
      Processor = cls;
    },
    TovraMixModule: () => Promise.resolve(mixer),
  };
  vm.runInNewContext(source, scope);
  const node = new Processor({ processorOptions: { rate: RATE, wasm: null, module: new Uint8Array(4), loop: true, volumes: [255, 255, 255, 255] } });
  await new Promise((resolve) => setImmediate(resolve));
  const heard = { left: [], right: [] };
  return {
    node,
    mixer,
    said,
    heard,
    send: (m) => node.port.onmessage({ data: m }),
    // N quanta of the context running.
    run(n) {
      for (let q = 0; q < n; q++) {
        const left = new Float32Array(QUANTUM);
        const right = new Float32Array(QUANTUM);
        node.process([], [[left, right]]);
        heard.left.push(...left);
        heard.right.push(...right);
        scope.currentFrame += QUANTUM;
        scope.currentTime = scope.currentFrame / RATE;
      }
    },
    scope,
  };
}

test('a change lands at its show frame plus the lead, inside a quantum', async () => {
  const w = await makeWorklet();
  w.send({ kind: 'clock', s: 0 });
  w.run(4);
  w.send({ kind: 'volumes', s: 1000, volumes: [128, 128, 128, 128] });
  w.run(20);
  assert.equal(w.mixer.volumes.length, 1);
  assert.equal(w.mixer.volumes[0].at, 1000 + LEAD, 'the frame the change is mixed from');
  assert.ok(w.heard.left.every((x) => x === 0.5), 'the music plays on without a gap');
});

test('the stop lands at its frame; only silence follows, and the page hears of it once', async () => {
  const w = await makeWorklet();
  w.send({ kind: 'clock', s: 0 });
  w.run(2);
  w.send({ kind: 'volumes', s: 600, volumes: [0, 0, 0, 0] });
  w.send({ kind: 'stop', s: 700 });
  w.run(20);
  const stopAt = 700 + LEAD;
  assert.equal(w.mixer.closedAt, stopAt);
  assert.ok(w.heard.left.slice(0, stopAt).every((x) => x === 0.5), 'heard up to the stop');
  assert.ok(w.heard.left.slice(stopAt).every((x) => x === 0), 'silent after it');
  assert.deepEqual(w.said.filter((m) => m.kind === 'ended').map((m) => ({ ...m })), [{ kind: 'ended', pos: stopAt }]);
});

test('changes keep their order when the page sends them late', async () => {
  const w = await makeWorklet();
  w.send({ kind: 'clock', s: 0 });
  w.run(10);
  // The second change is stamped before the first would land.
  w.send({ kind: 'volumes', s: 2000, volumes: [100, 100, 100, 100] });
  w.send({ kind: 'volumes', s: 1990, volumes: [90, 90, 90, 90] });
  w.run(30);
  assert.deepEqual(w.mixer.volumes.map((c) => c.v[0]), [100, 90]);
  assert.ok(w.mixer.volumes[1].at >= w.mixer.volumes[0].at);
});

test('a context held while the show goes on comes back in step, the changes made meanwhile mixed', async () => {
  const w = await makeWorklet();
  // Held: the page's clock and a change arrive, the context renders nothing.
  const held = 10 * RATE;
  for (let s = 0; s <= held; s += RATE / 50) w.send({ kind: 'clock', s });
  w.send({ kind: 'volumes', s: 3 * RATE, volumes: [200, 200, 200, 200] });
  w.send({ kind: 'clock', s: held });
  assert.equal(w.mixer.pos, 0);
  w.run(400);
  assert.deepEqual(w.mixer.volumes.map((c) => [c.at, c.v[0]]), [[3 * RATE + LEAD, 200]], 'the change at its own frame');
  const firstHeard = w.heard.left.indexOf(0.5);
  assert.ok(firstHeard > 0, 'silent while it catches up, then heard');
  // Where the music is when it is first heard, against where the show is by then.
  const musicAt = w.heard.right[firstHeard];
  const showAt = held + firstHeard;
  assert.ok(Math.abs(musicAt - showAt) <= QUANTUM, `music at ${musicAt}, show at ${showAt}`);
  assert.ok(w.heard.left.slice(firstHeard).every((x) => x === 0.5), 'no gap once it plays');
});

test('a device slow to start delays the music rather than skipping its beginning', async () => {
  const w = await makeWorklet();
  w.send({ kind: 'clock', s: Math.round(0.8 * RATE) }); // the show 0.8 s on, the device still
  w.run(40);
  assert.equal(w.heard.right[0], 0, 'the music starts at its first frame');
  assert.ok(w.heard.left.every((x) => x === 0.5), 'and plays on without a gap');
  const sentAt = w.scope.currentFrame;
  w.send({ kind: 'volumes', s: Math.round(0.8 * RATE) + sentAt, volumes: [1, 1, 1, 1] });
  w.run(40);
  const lead = w.mixer.volumes[0].at - sentAt;
  assert.ok(Math.abs(lead - LEAD) <= QUANTUM, `a change made then lands ${lead} frames later`);
});

test('a page clock running fast or slow moves the lead back into its window, with no gap', async () => {
  for (const factor of [1.0015, 0.9985]) {
    const w = await makeWorklet();
    const leads = [];
    for (let q = 0; q < 60 * (RATE / QUANTUM); q++) {
      if (q % 8 === 0) w.send({ kind: 'clock', s: Math.floor(w.scope.currentFrame * factor) });
      w.run(1);
      if (q % 8 === 7) leads.push(w.node.behind());
    }
    const low = Math.min(...leads.slice(10));
    const high = Math.max(...leads.slice(10));
    assert.ok(low >= Math.round(RATE * 0.005) - 2 * QUANTUM && high <= Math.round(RATE * 0.045) + QUANTUM,
      `factor ${factor}: lead ${low} to ${high} frames`);
    assert.ok(w.heard.left.every((x) => x === 0.5), `factor ${factor}: no gap`);
  }
});

test("a fade's steps keep the show's spacing when the offset moves back, the stop after the last", async () => {
  const w = await makeWorklet();
  w.send({ kind: 'clock', s: 0 });
  w.run(4);
  // Steps 6 ms apart, as the program fades; the page's clock runs ahead twice during the fade
  // (as a fast clock does, a little at a time), the second time past the lead's window, so
  // the offset moves back between two steps.
  const STEP = Math.round(RATE * 0.006);
  const sent = [];
  let show = 1000;
  for (let v = 255; v >= 0; v--) {
    show += STEP + (v === 120 ? 400 : v === 100 ? 100 : 0);
    sent.push(show);
    w.send({ kind: 'volumes', s: show, volumes: [v, v, v, v] });
    while (w.scope.currentFrame + QUANTUM <= show) w.run(1);
  }
  w.send({ kind: 'stop', s: show });
  w.run(40);
  assert.deepEqual(w.mixer.volumes.map((c) => c.v[0]), [...Array(256).keys()].reverse(), 'every step, in order');
  const heardGaps = w.mixer.volumes.slice(1).map((c, i) => c.at - w.mixer.volumes[i].at);
  const shownGaps = sent.slice(1).map((s, i) => s - sent[i]);
  assert.deepEqual(heardGaps, shownGaps, 'each step as long as the show made it');
  assert.equal(w.mixer.closedAt, w.mixer.volumes[255].at, 'the stop right after the last step');
});

test('a mixer that does not start says so and leaves silence', async () => {
  const w = await makeWorklet({ opens: false });
  w.send({ kind: 'clock', s: 0 });
  w.run(10);
  assert.deepEqual(w.said.map((m) => m.kind), ['failed']);
  assert.ok(w.heard.left.every((x) => x === 0));
  assert.equal(w.mixer.pos, 0, 'nothing is mixed');
});
