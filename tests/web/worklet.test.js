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
// Quanta past the music's first two seconds, where a device slow to start delays the whole music.
const START_QUANTA = Math.ceil((2 * RATE) / QUANTUM) + 1;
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
    seeks: [],
    _mix_seek(frame) {
      mixer.seeks.push({ from: mixer.pos, to: frame });
      mixer.pos = frame;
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
    // The audio thread's own clock: it goes on with the context's, and where a test says so,
    // without it (a context held, a thread that stood still).
    wallMs: 0,
    Date: { now: () => scope.wallMs },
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
        scope.wallMs += (QUANTUM / RATE) * 1000;
      }
    },
    // N quanta rendered at once, as an engine catching up after it stood still: the context's
    // clock runs on, this thread's hardly.
    burst(n) {
      const wall = scope.wallMs;
      this.run(n);
      scope.wallMs = wall + n * 0.01;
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

// Held: the page's clock goes on (stamps every 20 ms of the show, heard as they come) and
// changes are made, the context renders nothing; then it runs. Short holds are mixed
// through, each change at its own frame; long ones are sought past, the changes made
// meanwhile taken before the music is heard. Either way the music is back in step within
// half a second, with no gap after.
test('a context held while the show goes on is back in step within 0.5 s, whatever the hold', async () => {
  const HOLDS = [
    { name: '3 s, at the start', seconds: 3, playedFirst: 0, sought: false },
    { name: '25 s, at the start', seconds: 25, playedFirst: 0, sought: false },
    { name: '40 s, at the start', seconds: 40, playedFirst: 0, sought: true },
    { name: '10 min, after 3 s of music', seconds: 600, playedFirst: 3, sought: true },
    { name: '2 h, after 3 s of music', seconds: 7200, playedFirst: 3, sought: true },
  ];
  for (const hold of HOLDS) {
    const w = await makeWorklet();
    w.send({ kind: 'clock', s: 0 });
    w.run(Math.round((hold.playedFirst * RATE) / QUANTUM));
    const from = w.scope.currentFrame; // the show's frame as the hold begins
    const to = from + hold.seconds * RATE;
    const change = from + Math.round(hold.seconds * RATE * 0.75);
    for (let s = from; s <= to; s += RATE / 50) {
      w.scope.wallMs += 20;
      w.send({ kind: 'clock', s });
      if (s <= change && s + RATE / 50 > change) w.send({ kind: 'volumes', s: change, volumes: [200, 200, 200, 200] });
    }
    w.send({ kind: 'clock', s: to });
    const heardBefore = w.heard.left.length;
    const changesBefore = w.mixer.volumes.length;
    w.run(Math.round(RATE / QUANTUM)); // a second of the context running again
    const after = { left: w.heard.left.slice(heardBefore), right: w.heard.right.slice(heardBefore) };
    const firstHeard = after.left.indexOf(0.5);
    assert.ok(firstHeard >= 0 && firstHeard <= RATE / 2, `${hold.name}: heard again after ${firstHeard} frames`);
    // Where the music is when it is first heard, against where the show is by then.
    const musicAt = after.right[firstHeard];
    // (The mix stands a lead behind where the changes are placed: at the show's own frame.)
    const showAt = to + firstHeard + w.node.offset - LEAD;
    assert.ok(Math.abs(musicAt - showAt) <= QUANTUM, `${hold.name}: music at ${musicAt}, show at ${showAt}`);
    assert.ok(after.left.slice(firstHeard).every((x) => x === 0.5), `${hold.name}: no gap once it plays`);
    const made = w.mixer.volumes.slice(changesBefore);
    assert.deepEqual(made.map((c) => c.v[0]), [200], `${hold.name}: the change made in the hold, once`);
    if (hold.sought) {
      assert.equal(w.mixer.seeks.length, 1, `${hold.name}: one seek`);
      assert.ok(made[0].at <= w.mixer.seeks[0].from, `${hold.name}: the change taken before the music goes on`);
    } else {
      assert.deepEqual(w.mixer.seeks, [], `${hold.name}: mixed through`);
      assert.equal(made[0].at, change + LEAD, `${hold.name}: the change at its own frame`);
    }
    // A change made once it runs again lands on its frame, as ever.
    const s = to + RATE;
    w.send({ kind: 'volumes', s, volumes: [7, 7, 7, 7] });
    w.run(20);
    assert.equal(w.mixer.volumes.at(-1).at, s + w.node.offset, `${hold.name}: a change after it on its frame`);
  }
});

test('a stop made during a long hold ends the music there, nothing heard after', async () => {
  const w = await makeWorklet();
  w.send({ kind: 'clock', s: 0 });
  w.run(100);
  const from = w.scope.currentFrame;
  w.send({ kind: 'stop', s: from + 30 * RATE });
  w.send({ kind: 'clock', s: from + 60 * RATE });
  w.run(10);
  assert.ok(w.heard.left.slice(100 * QUANTUM).every((x) => x === 0), 'silent');
  assert.deepEqual(w.said.filter((m) => m.kind === 'ended').map((m) => m.pos), [from + 30 * RATE + LEAD], 'ended at the stop');
  assert.ok(w.mixer.closedAt >= 0, 'the mixer is given back');
});

// The browser rendered quanta without asking the node (an engine may, when its audio thread
// falls behind): the output had silence there, and the music goes on where it would have been.
test('quanta rendered without the node keep the music in its place', async () => {
  for (const skipped of [1, 2, 9, 1000]) {
    const w = await makeWorklet();
    w.send({ kind: 'clock', s: 0 });
    w.run(START_QUANTA);
    w.send({ kind: 'clock', s: w.scope.currentFrame });
    w.run(10);
    const musicBefore = w.heard.right.at(-1);
    w.scope.currentFrame += skipped * QUANTUM; // the skipped quanta
    w.run(1);
    assert.equal(w.heard.right.at(-QUANTUM), musicBefore + 1 + skipped * QUANTUM, `${skipped} skipped: the music kept its place`);
    w.send({ kind: 'clock', s: w.scope.currentFrame });
    w.run(40);
    assert.ok(w.heard.left.every((x) => x === 0.5), `${skipped} skipped: no gap made by the node itself`);
    assert.ok(Math.abs(w.node.behind() - LEAD) <= QUANTUM, `${skipped} skipped: the lead ${w.node.behind()}`);
  }
});

// The same at the music's start: as with a device slow to start, the whole music is delayed
// rather than its beginning skipped.
test("quanta rendered without the node at the music's start delay it", async () => {
  for (const skipped of [1, 2, 9]) {
    const w = await makeWorklet();
    w.send({ kind: 'clock', s: 0 });
    w.run(1);
    const musicBefore = w.heard.right.at(-1);
    w.scope.currentFrame += skipped * QUANTUM;
    w.run(1);
    assert.equal(w.heard.right.at(-QUANTUM), musicBefore + 1, `${skipped} skipped: the music goes on where it was`);
    w.run(40);
    assert.ok(w.heard.left.every((x) => x === 0.5), `${skipped} skipped: no gap made by the node itself`);
  }
});

// The mixer ready before the page's first stamp has reached it (the worklet's messages come
// late on a loaded machine), and the show already further on than a held context may be.
test("nothing is heard before the page's first stamp, so the start is never a blip", async () => {
  const w = await makeWorklet();
  w.run(3);
  assert.ok(w.heard.left.every((x) => x === 0), 'silent before the first stamp');
  assert.equal(w.mixer.pos, 0, 'and nothing mixed');
  w.send({ kind: 'clock', s: Math.round(1.6 * RATE) });
  w.run(20);
  const first = w.heard.left.indexOf(0.5);
  assert.ok(first >= 0, 'heard once the stamp is there');
  assert.ok(w.heard.left.slice(first).every((x) => x === 0.5), 'and then without a gap');
});

// The page kept a change while the worklet was loading and sends it on once it is there,
// then its clock: the change is placed at its frame, but it says nothing of where the show is now.
test('a change kept while the worklet loaded is placed at its frame, and is no stamp', async () => {
  const w = await makeWorklet();
  w.send({ kind: 'volumes', s: 0, volumes: [200, 200, 200, 200], replayed: true });
  w.run(2);
  assert.ok(w.heard.left.every((x) => x === 0), 'no stamp yet: silent');
  w.send({ kind: 'clock', s: Math.round(0.3 * RATE) });
  w.run(20);
  assert.deepEqual(w.mixer.volumes.map((c) => [c.at, c.v[0]]), [[LEAD, 200]], 'the change at its own frame');
  assert.ok(w.heard.left.slice(2 * QUANTUM).every((x) => x === 0.5), 'heard from the stamp on');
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

// An engine that stands still after the music's first quanta (this thread with it), then
// hands over the page's stamps at once and renders the time it missed in a burst, as
// WebKitGTK did on a loaded machine of two cores: the music goes on from where it was, without
// a skip, and is in step with the show once the burst is over. The same lag from a context
// that was held while this thread heard the stamps at their pace is caught up.
test('an engine that stands still at the start delays the music; a held context catches up', async () => {
  const CASES = [
    { name: 'stood 3 s after 4 quanta', heardFirst: 4, seconds: 3, held: false },
    { name: 'stood 5 s before the first quantum', heardFirst: 0, seconds: 5, held: false },
    { name: 'held 3 s after 4 quanta', heardFirst: 4, seconds: 3, held: true },
  ];
  for (const c of CASES) {
    const w = await makeWorklet();
    // The page's clock here is this thread's: the show's frame now.
    const show = () => Math.round((w.scope.wallMs * RATE) / 1000);
    w.send({ kind: 'clock', s: 0 });
    w.run(c.heardFirst);
    if (c.held) {
      // Stamps heard every 40 ms, as the page sends them to a context that is not running.
      for (let t = 0; t < c.seconds * 1000; t += 40) {
        w.scope.wallMs += 40;
        w.send({ kind: 'clock', s: show() });
      }
    } else {
      // The stamps of 250 ms each, handed over at once when the thread goes on; then the
      // burst, the page's stamps coming in between, until the context's clock is back.
      const stamps = [];
      for (let t = 0; t < c.seconds * 1000; t += 250) {
        w.scope.wallMs += 250;
        stamps.push(show());
      }
      for (const s of stamps) w.send({ kind: 'clock', s });
      for (let q = 0; w.scope.currentFrame < show(); q++) {
        w.burst(1);
        if (q % 20 === 19) w.send({ kind: 'clock', s: show() });
      }
    }
    for (let q = 0; q < Math.round(RATE / QUANTUM); q++) {
      if (q % 40 === 0) w.send({ kind: 'clock', s: show() });
      w.run(1);
    }
    const first = w.heard.left.indexOf(0.5);
    const music = w.heard.right.slice(first);
    const skips = (frames) => frames.filter((x, i) => i > 0 && x !== frames[i - 1] + 1).length;
    if (c.held) {
      // Silent while it catches up, then on from where the show is.
      assert.equal(skips(music.slice(-RATE / 2)), 0, `${c.name}: no skip once back`);
    } else {
      assert.equal(music[0], 0, `${c.name}: the music starts at its first frame`);
      assert.equal(skips(music), 0, `${c.name}: and goes on without a skip`);
      assert.ok(w.heard.left.slice(first).every((x) => x === 0.5), `${c.name}: without a gap`);
    }
    assert.ok(w.heard.left.slice(-RATE / 2).every((x) => x === 0.5), `${c.name}: heard at the end`);
    // In step: the music where the show is, and a change made now a lead on.
    w.send({ kind: 'clock', s: show() });
    assert.ok(Math.abs(music.at(-1) + 1 - show()) <= 2 * QUANTUM, `${c.name}: the music at ${music.at(-1) + 1}, the show at ${show()}`);
    assert.ok(Math.abs(w.node.behind() - LEAD) <= 2 * QUANTUM, `${c.name}: the lead ${w.node.behind()}`);
  }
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
