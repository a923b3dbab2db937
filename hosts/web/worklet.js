// The music on the audio thread: the player's mixer (TovraMixModule, the WebAssembly module
// put before this file by hosts/web/assemble.js) mixes at the device's pace, so a busy page
// never starves it and the music's time is the device's own. The page sends what the program
// does to the music, each stamped with the show's frame it happened at (frames since the music
// started, by the page's clock): the four channel volumes, the stop, and a clock now and then.
//
// A show frame s is mixed as music frame s + offset. The offset is chosen when the music
// starts and moved only when the page's stamps run out of the window around the lead, as
// happens when the page's clock and the device's disagree: so a change is heard within the
// lead (plus the device's own latency) whatever the drift, and the program's changes keep the
// spacing the show gave them. When the context has not been running while the show went on
// (held until a gesture, suspended, a frozen page), the music goes on unheard to where the
// show is (mixed through a short gap, sought past a long one) and comes back in step; quanta
// the browser rendered without this node keep their place in the music the same way. Only at
// the music's start does a lag that no hold explains (an engine slow to start) delay the
// music instead, so that its beginning is heard.
'use strict';

// The mixer's C library seeds its generators from a clock and a random device; the worklet's
// scope has neither a performance object nor crypto, so it gets the audio clock and a fixed
// sequence (nothing the mixer does with them is heard: the mix is the same for every seed).
if (typeof globalThis.performance === 'undefined') {
  globalThis.performance = { now: () => currentTime * 1000 };
}
if (typeof globalThis.crypto === 'undefined') {
  let seed = 0x2545f491;
  globalThis.crypto = {
    getRandomValues(array) {
      for (let i = 0; i < array.length; i++) {
        seed ^= seed << 13;
        seed ^= seed >>> 17;
        seed ^= seed << 5;
        array[i] = seed;
      }
      return array;
    },
  };
}

const LeadSeconds = 0.025; // how far ahead of the mix a change is placed
const LeadLowSeconds = 0.005; // below this the page's clock runs slow: the offset moves
const LeadHighSeconds = 0.045; // above this it runs fast
const CatchUpSeconds = 0.4; // further behind than this the music has not been running
// Until the music's first seconds are heard, a context that is slow to start delays the whole
// music rather than skipping its beginning; only one held for longer than StartSlackSeconds
// catches up. Held (waiting for a gesture, suspended) means its clock stood still while this
// thread went on hearing the page's stamps at their pace. An engine that is slow to start
// stops this whole thread instead: WebKitGTK, on a loaded machine of two cores, was seen to
// stand for 5 s after the music's first quantum, then hand over the page's stamps at once and
// render the missed time in a burst, with the music in step again after it. So a lag no hold
// explains delays the music, up to SlowStartSeconds.
const StartSeconds = 2;
const StartSlackSeconds = 1.5;
const SlowStartSeconds = 10;
// Two stamps further apart on this thread's own clock than this were not heard at the page's
// pace (40 ms while the context is held): the thread itself stood between them. Stamps handed
// over at once were not heard at its pace either.
const HeldStampMilliseconds = 250;
// Mixed unheard in one quantum while catching up: about 1.5 ms of a desktop core at 22000 Hz,
// where the mixer runs some 500 times as fast as the music plays.
const CatchUpFramesPerQuantum = 16384;
// Further behind than this (a hold of minutes, a frozen page) the mixer seeks to where the
// show is rather than mix the gap through, which takes a hundredth of the gap's length with
// the music silent: so the music is back within a quantum after a hold of any length. Closer
// than this the gap is mixed through (in under a quarter second), which gives the very
// samples of a mix that never stopped; a seek lands within 2 ms of them, and a note struck
// before the row it lands on may sound a little otherwise until the next.
const SeekSeconds = 30;
const PieceFrames = 4096; // the mixer's largest piece
const StatusSeconds = 1; // how often the page hears how the music stands: each hearing wakes it

class TovraMusic extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.rate = o.rate;
    this.lead = Math.round(o.rate * LeadSeconds);
    this.leadLow = Math.round(o.rate * LeadLowSeconds);
    this.leadHigh = Math.round(o.rate * LeadHighSeconds);
    this.catchUpLead = Math.round(o.rate * CatchUpSeconds);
    this.seekFrames = Math.round(o.rate * SeekSeconds);
    this.statusFrames = Math.round(o.rate * StatusSeconds);
    this.startFrames = Math.round(o.rate * StartSeconds);
    this.startSlack = Math.round(o.rate * StartSlackSeconds);
    this.slowStart = Math.round(o.rate * SlowStartSeconds);
    this.held = 0; // frames of the show this context's clock stood still for, lately
    this.lastWall = 0; // this thread's clock (ms) at the newest stamp
    this.heard = 0; // frames mixed to be heard
    this.mix = null;
    this.views = null; // planar() keeps them
    this.done = false; // stopped, or failed: only silence from now on
    this.pos = 0; // music frames mixed
    this.offset = this.lead; // music frame = show frame + offset
    this.last = null; // the newest stamp: { s, at: currentFrame when it came }
    this.events = []; // { frame, volumes } or { frame, stop: true }, in order
    this.lastEventFrame = 0;
    this.lastEventShow = -Infinity; // the show frame of the change placed last
    this.catching = false;
    this.nextQuantum = -1; // the context's frame the next quantum should start at
    this.sinceStatus = 0;
    this.port.onmessage = (event) => this.receive(event.data);
    this.start(o);
  }

  start(o) {
    const fail = (e) => this.fail(`the mixer does not start (${e && e.message ? e.message : e})`);
    try {
      TovraMixModule({
        print() {},
        printErr() {},
        instantiateWasm(imports, receive) {
          // The page hands the module compiled, or its bytes where it cannot.
          WebAssembly.instantiate(o.wasm, imports)
            .then((made) => (made instanceof WebAssembly.Instance ? receive(made, o.wasm) : receive(made.instance, made.module)))
            .catch(fail);
          return {};
        },
      }).then((mix) => {
        const at = mix._mix_module_buffer(o.module.length);
        mix.HEAPU8.set(o.module, at);
        const v = o.volumes;
        if (!mix._mix_open(o.module.length, o.rate, o.loop ? 1 : 0, v[0], v[1], v[2], v[3])) {
          this.fail('the mixer cannot read the module');
          return;
        }
        this.mix = mix;
        this.port.postMessage({ kind: 'ready' });
      }, fail).catch((e) => this.fail(`the mixer stopped (${e && e.message ? e.message : e})`));
    } catch (e) {
      fail(e);
    }
  }

  fail(message) {
    if (!this.done) {
      this.done = true;
      this.port.postMessage({ kind: 'failed', message });
    }
  }

  // A message's show frame is where the show is as it comes, but for changes the page kept
  // while the worklet was not yet there (REPLAYED), which are as old as that wait.
  receive(m) {
    if (!m.replayed) {
      const wall = Date.now();
      if (!this.last || currentFrame !== this.last.at) {
        this.held = 0;
      } else if (wall - this.lastWall < HeldStampMilliseconds) {
        // As far as this thread's clock went on too: stamps handed over at once add nothing.
        this.held += Math.max(0, Math.min(m.s - this.last.s, ((wall - this.lastWall) * this.rate) / 1000));
      }
      this.lastWall = wall;
      this.last = { s: m.s, at: currentFrame };
    }
    if (m.kind === 'clock') {
      return;
    }
    // Changes keep their order and land no earlier than the one before. Within a run of
    // changes closer together than the lead (a fade's steps, the stop right after them) they
    // also keep the show's spacing when the offset has just moved back: squeezed together, a
    // fade's last steps would be skipped and its end cut off loud.
    const gap = m.s - this.lastEventShow;
    const spaced = gap < this.lead ? this.lastEventFrame + gap : this.lastEventFrame;
    const frame = Math.max(spaced, m.s + this.offset);
    this.lastEventFrame = frame;
    this.lastEventShow = m.s;
    if (m.kind === 'volumes') {
      this.events.push({ frame, volumes: m.volumes });
    } else if (m.kind === 'stop') {
      this.events.push({ frame, stop: true });
    }
  }

  // How many frames the mix is behind where the newest stamp puts the show now.
  behind() {
    return this.last.s + (currentFrame - this.last.at) + this.offset - this.pos;
  }

  // The changes due at the mix's position; false once the music has stopped.
  applyDue() {
    while (this.events.length && this.events[0].frame <= this.pos) {
      const e = this.events.shift();
      if (e.stop) {
        this.mix._mix_close();
        this.mix = null;
        this.done = true;
        this.port.postMessage({ kind: 'ended', pos: this.pos });
        return false;
      }
      const v = e.volumes;
      this.mix._mix_volumes(v[0], v[1], v[2], v[3]);
    }
    return true;
  }

  // Mixes FRAMES frames, the changes applied at their frames; into LEFT and RIGHT from AT
  // when they are given, else unheard. Returns the frames mixed.
  render(frames, left, right, at) {
    let done = 0;
    while (done < frames && this.applyDue()) {
      const next = this.events.length ? this.events[0].frame - this.pos : Infinity;
      const take = Math.min(frames - done, PieceFrames, Math.max(1, next));
      const mixed = this.mix._mix_render(take, left ? 1 : 0);
      if (left) {
        const piece = this.planar(mixed);
        for (let i = 0, o = at + done; i < take; i++, o++) {
          left[o] = piece.left[i];
          right[o] = piece.right[i];
        }
      }
      this.pos += take;
      done += take;
    }
    return done;
  }

  // The mixer's planar piece at MIXED (always the same place) as two views, left and right,
  // made again only when its memory grows: the audio thread runs this some 200 times a
  // second, and views made afresh each time are garbage the collector has to come for.
  planar(mixed) {
    const buffer = this.mix.HEAPF32.buffer;
    if (!this.views || this.views.buffer !== buffer || this.views.at !== mixed) {
      this.views = {
        buffer,
        at: mixed,
        left: new Float32Array(buffer, mixed, PieceFrames),
        right: new Float32Array(buffer, mixed + 4 * PieceFrames, PieceFrames),
      };
    }
    return this.views;
  }

  // Goes on from music frame TO without mixing the frames before it; the changes placed
  // before it are taken in order (so the last volumes hold from there, and a stop ends it).
  seek(to) {
    const stop = this.events.find((e) => e.stop);
    if (stop && stop.frame <= to) {
      this.pos = stop.frame;
      this.applyDue();
      return;
    }
    this.pos = to;
    this.applyDue();
    this.mix._mix_seek(to);
  }

  // Keeps the offset in its window; says whether the mix is to catch up unheard.
  keepInStep() {
    if (!this.last) {
      return false;
    }
    const behind = this.behind();
    let limit = this.catchUpLead;
    if (this.heard < this.startFrames) {
      limit = this.held > this.startSlack ? this.startSlack : this.slowStart;
    }
    if (this.catching || behind > limit) {
      this.catching = behind > this.lead;
      return this.catching;
    }
    if (behind > this.leadHigh || behind < this.leadLow) {
      this.offset += this.lead - behind;
    }
    return false;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out[1] || out[0];
    // Silence until the page closes the context; and until the page has said where the show
    // is: a mix begun before would be heard as a blip of the music's beginning, cut off by
    // the catch-up if the show is already far on (as when the mixer was slow to start).
    if (this.done || !this.mix || !this.last) {
      return true;
    }
    // Quanta a browser rendered without asking this node (an engine may, when the audio thread
    // falls behind) were silence at the output; the music keeps its place in them rather than
    // pause and go on late. Not while its first seconds are heard: there, as for a device slow
    // to start, the whole music is delayed rather than its beginning skipped (Chromium was seen
    // to leave the node out of two quanta right after its first, under a loaded machine).
    const missed = this.nextQuantum >= 0 && this.heard >= this.startFrames ? currentFrame - this.nextQuantum : 0;
    if (missed > CatchUpFramesPerQuantum) {
      this.seek(this.pos + missed);
      this.heard += missed;
    } else if (missed > 0) {
      this.heard += this.render(missed, null, null, 0);
    }
    this.nextQuantum = currentFrame + left.length;
    if (!this.mix) {
      return true;
    }
    const catching = this.keepInStep();
    this.sinceStatus += left.length;
    if (this.sinceStatus >= this.statusFrames && this.last) {
      // Told as this quantum starts, where the changes are placed.
      this.sinceStatus = 0;
      this.port.postMessage({ kind: 'status', pos: this.pos, behind: this.behind(), catching });
    }
    if (catching) {
      const need = this.behind() - this.lead;
      if (need > this.seekFrames) {
        this.seek(this.pos + need);
        if (!this.mix) {
          return true;
        }
      }
      const skip = Math.min(CatchUpFramesPerQuantum, this.behind() - this.lead);
      this.render(skip, null, null, 0);
      if (!this.mix || this.behind() > this.lead) {
        return true; // still behind: this quantum stays silent
      }
      this.catching = false;
    }
    this.heard += this.render(left.length, left, right, 0);
    return true;
  }
}

registerProcessor('tovra-music', TovraMusic);
