// The audio: the music mixed in an AudioWorklet at the mixing rate. The worklet
// (hosts/web/worklet.js) runs the player's mixer, a WebAssembly module of its own; this side
// starts the context, hands it the module and passes on what the program does to the music.
// WebKit lets a page sound only from inside a user's gesture, so the context is made (or
// resumed) synchronously in the handler of the key or tap that answers the rate menu, and the
// program's audio open takes it from there. TovraWorkletSource is put into the page by
// hosts/web/assemble.js.
'use strict';

var TovraAudio = (function () {
  // The values of data-audio, the music's state as whoever watches the page reads it.
  const Shown = Object.freeze({
    None: 'none', // the open found nowhere to play: no Web Audio, no worklet, a refused rate
    Held: 'held', // the browser holds the context back until the next key or tap
    Starting: 'starting', // the context runs; the mixer is not yet ready
    Running: 'running', // the mixer plays
    Suspended: 'suspended', // the browser suspended a context that had run
    NoOutput: 'no-output', // a gesture did not start it: there is no output to run on
    Failed: 'failed', // the worklet did not load, or its mixer stopped with an error
    Closed: 'closed', // the music has ended and its context is closed
  });

  // A music's context goes through these in order; from any of them it may be closed (on a
  // failure, or a primed one that no open takes).
  const Phase = Object.freeze({
    Primed: 'primed', // made inside the gesture that answered the rate menu, for the open
    Playing: 'playing', // the program's music: the mixer hears its changes and its clock
    Stopping: 'stopping', // the program stopped it: the mixer plays up to the stop's frame
    Stopped: 'stopped', // heard to its end; it closes once the program has ended too
    Closed: 'closed',
  });

  // While the program waits (for a key, or a long delay) the mixer still hears the show's
  // clock now and then: at the host's cadence while the context runs (web_audio.cpp says why
  // and hands it to the open). While the context is held or suspended its frames stand still,
  // and the stamp it has when it runs again tells it where the show is: so then the stamps
  // come often, and one more the moment it runs.
  const StillPumpMilliseconds = 40;
  const HeldCheckMilliseconds = 1000;
  // After the last sound left the mixer, before the close: what the output may still hold
  // (Bluetooth holds a quarter second), with room. The output's latency is not asked for:
  // Firefox answers outputLatency with a synchronous call to its audio process, and was seen
  // to hang the page in it for good while its audio thread waited on the page.
  const CloseMarginSeconds = 0.5;
  const CloseTimeoutMilliseconds = 3000; // a stop the mixer never reports closes anyway
  let audio = null; // the music in Phase.Playing
  let primed = null; // the music in Phase.Primed
  let stopped = []; // the musics in Phase.Stopped
  let programEnded = false;
  let workletUrl = null;

  // data-audio becomes STATE, one of Shown.
  function show(state) {
    TovraWatch.set('audio', state);
  }

  // Every close of a context goes through here, and none is made while the program waits for
  // an animation frame: one waiting is put off until the frame (or the wait's end) has come.
  // Firefox ESR was seen to freeze a page for good when a context closed near the program's
  // frame waits; whatever the cause, the page never puts the two together.
  function closeContext(context) {
    return new Promise((resolve) => {
      TovraScreen.afterFrameWait(() => context.close().catch(() => {}).then(resolve));
    });
  }

  // The one place a music ends: M's timers and node let go, its context closed, and then
  // data-audio SHOWN (none: left as it is, for a primed context that never played).
  function close(m, shown) {
    if (m.phase === Phase.Closed) {
      return;
    }
    m.phase = Phase.Closed;
    clearTimeout(m.timer);
    clearTimeout(m.heldTimer);
    clearTimeout(m.closeTimer);
    if (audio === m) {
      audio = null;
    }
    if (primed === m) {
      primed = null;
    }
    if (m.node) {
      m.node.port.onmessage = null;
      m.node.disconnect();
    }
    closeContext(m.context).then(() => {
      if (shown) {
        show(shown);
      }
    });
  }

  // A music at RATE Hz in Phase.Primed, its worklet loading; null when the browser has nowhere
  // to play it (and says why).
  function make(rate) {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) {
      TovraWatch.warnOnce('this browser has no Web Audio; the show goes on without music');
      return null;
    }
    let context;
    try {
      context = new AudioContextClass({ sampleRate: rate });
    } catch (e) {
      TovraWatch.warnOnce(`the browser refuses sound at ${rate} Hz (${e.message}); the show goes on without music`);
      return null;
    }
    const m = { context, loading: null, gestured: false, phase: Phase.Primed, node: null, pending: [],
      clockMs: 0, timer: 0, heldTimer: 0, closeTimer: 0 };
    if (!context.audioWorklet || typeof AudioWorkletNode === 'undefined') {
      TovraWatch.warnOnce('this browser has no AudioWorklet; the show goes on without music');
      close(m, null);
      return null;
    }
    // A data: URL, not a blob: one, which a page opened from disk may not load as a module.
    workletUrl = workletUrl || 'data:text/javascript;base64,' + btoa(TovraWorkletSource);
    m.loading = context.audioWorklet.addModule(workletUrl);
    m.loading.catch(() => {}); // the open reports it
    return m;
  }

  // Called by deliverKey, synchronously inside the handler of the event that gives a key,
  // before the program has it: the sound starts (or comes back) inside the user's gesture,
  // which is where browsers allow it. RATE: the Hz the key answers the rate menu with (0 for
  // none), which the primed context is made at. A script's key is no gesture
  // (navigator.userActivation tells, where the browser has it).
  function gesture(rate) {
    if (rate && !audio && !(primed && primed.context.sampleRate === rate)) {
      if (primed) {
        close(primed, null);
      }
      primed = make(rate);
    }
    const trusted = !navigator.userActivation || navigator.userActivation.isActive;
    const m = audio || primed;
    if (m && trusted) {
      m.gestured = true;
      if (m.context.state === 'suspended') {
        m.context.resume().catch(() => {});
        if (audio === m) {
          watchHeld(m);
        }
      }
    }
  }

  // A context that is not running a second after it was made or resumed: held until a gesture
  // when none has been tried yet; after one it has no output to run on.
  function watchHeld(m) {
    clearTimeout(m.heldTimer);
    m.heldTimer = setTimeout(() => {
      if (m.phase === Phase.Closed || m.context.state === 'running') {
        return;
      }
      if (m.gestured) {
        show(Shown.NoOutput);
        TovraWatch.warnOnce('the browser has no sound output for the page (no audio device?); the show goes on without music');
      } else {
        show(Shown.Held);
        TovraWatch.warnOnce('the browser holds the sound back until the next key or tap');
      }
    }, HeldCheckMilliseconds);
  }

  // M has been heard to its stop (or its context was not running to play it): it closes once
  // the program has ended too, so that the teardown of the sound never runs beside the
  // program's last screens.
  function heardToStop(m) {
    if (m.phase === Phase.Closed) {
      return;
    }
    if (programEnded) {
      close(m, Shown.Closed);
    } else if (m.phase !== Phase.Stopped) {
      m.phase = Phase.Stopped;
      stopped.push(m);
    }
  }

  // Called by M's worklet node with what its mixer SAID: ready, failed, ended (the stop's frame
  // has left it), or its status.
  function mixerSays(m, said) {
    if (said.kind === 'ready') {
      if (m.context.state === 'running') {
        show(Shown.Running);
      }
    } else if (said.kind === 'failed') {
      TovraWatch.warnOnce(`the music's mixer does not run in the audio worklet (${said.message}); the show goes on without music`);
      close(m, Shown.Failed);
    } else if (said.kind === 'ended') {
      // The mixer's last frame still has the context's latency and the output's to go
      // before it is heard.
      const latency = m.context.baseLatency || 0;
      clearTimeout(m.closeTimer);
      m.closeTimer = setTimeout(() => heardToStop(m), 1000 * (latency + CloseMarginSeconds));
    } else if (said.kind === 'status') {
      // How far ahead of the mix the show's changes land, for whoever watches the page.
      TovraWatch.set('audioLead', (1000 * said.behind / m.context.sampleRate).toFixed(1));
      TovraWatch.set('audioCatching', said.catching ? '1' : '0');
    }
  }

  // Called by TovraPage.audioOpen: RATE Hz, the module's BYTES (a copy), LOOP, the four channel
  // VOLUMES at the start, the show's clock told every CLOCK_MS while the context runs. True
  // when the music goes to a context.
  function open(rate, bytes, loop, volumes, clockMs) {
    stop(0);
    let m = primed && primed.context.sampleRate === rate && primed.context.state !== 'closed' ? primed : null;
    if (primed && primed !== m) {
      close(primed, null);
    }
    primed = null;
    m = m || make(rate);
    if (!m) {
      show(Shown.None);
      return false;
    }
    m.phase = Phase.Playing;
    m.clockMs = clockMs;
    audio = m;
    const context = m.context;
    show(context.state === 'running' ? Shown.Starting : Shown.Held);
    context.addEventListener('statechange', () => {
      if (m.phase !== Phase.Closed && context.state === 'running') {
        pump(m);
        show(Shown.Running);
      } else if (m.phase !== Phase.Closed && context.state === 'suspended') {
        show(Shown.Suspended);
      }
    });
    Promise.all([m.loading, TovraMixerWasm.bytes(), TovraMixerWasm.compiled()]).then(([, wasmBytes, compiled]) => {
      if (m.phase === Phase.Closed) {
        return;
      }
      const node = (wasm) => new AudioWorkletNode(context, 'tovra-music', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [2],
        processorOptions: { rate, wasm, module: bytes, loop, volumes },
      });
      try {
        m.node = node(compiled);
      } catch (e) {
        // A browser that cannot hand a compiled module to its audio thread gets the bytes.
        if (e.name !== 'DataCloneError') {
          throw e;
        }
        m.node = node(wasmBytes);
      }
      m.node.port.onmessage = (event) => mixerSays(m, event.data);
      m.node.onprocessorerror = () => {
        TovraWatch.warnOnce('the audio worklet stopped with an error; the show goes on without music');
        close(m, Shown.Failed);
      };
      m.node.connect(context.destination);
      // The changes made meanwhile, in order; but the show's clock told afresh: a kept one is
      // as old as the wait for the worklet (a second and more on a loaded machine), and the
      // mixer takes a stamp as the show's frame when it comes.
      for (const said of m.pending) {
        if (said.kind !== 'clock') {
          m.node.port.postMessage(Object.assign({}, said, { replayed: true }));
        }
      }
      m.pending = [];
      pump(m);
    }).catch((e) => {
      TovraWatch.warnOnce(`the audio worklet does not load (${e && e.message ? e.message : e}); the show goes on without music`);
      close(m, Shown.Failed);
    });
    if (context.state !== 'running') {
      context.resume().catch(() => {});
      watchHeld(m);
    }
    pump(m);
    return true;
  }

  // Tells the mixer the show's clock now, and again after the pause for the context's state.
  function pump(m) {
    clearTimeout(m.timer);
    if (m.phase === Phase.Closed || audio !== m) {
      return;
    }
    Module._web_audio_pump();
    m.timer = setTimeout(() => pump(m), m.context.state === 'running' ? m.clockMs : StillPumpMilliseconds);
  }

  // Called by TovraPage.audioPost with a message for the mixer; before the worklet is there,
  // changes wait in order and only the newest clock is kept.
  function post(said) {
    const m = audio;
    if (!m) {
      return;
    }
    if (m.node) {
      m.node.port.postMessage(said);
    } else if (said.kind === 'clock' && m.pending.length && m.pending[m.pending.length - 1].kind === 'clock') {
      m.pending[m.pending.length - 1] = said;
    } else {
      m.pending.push(said);
    }
  }

  // Called by TovraPage.audioClose and by the open: the program's stop at show frame FRAME.
  // The mixer plays up to that frame, and the context closes once that has been heard. A
  // context that is not running has nothing more to play.
  function stop(frame) {
    const m = audio;
    if (!m) {
      return;
    }
    audio = null;
    m.phase = Phase.Stopping;
    clearTimeout(m.timer);
    if (m.context.state !== 'running') {
      heardToStop(m);
      return;
    }
    const said = { kind: 'stop', s: frame };
    if (m.node) {
      m.node.port.postMessage(said);
    } else {
      m.pending.push(said);
    }
    m.closeTimer = setTimeout(() => heardToStop(m), CloseTimeoutMilliseconds);
  }

  // Called by TovraPage.end once the program has ended: a context primed for a rate answer
  // whose music never started closes, and so does every music heard to its stop.
  function programEnds() {
    if (primed) {
      close(primed, null);
    }
    programEnded = true;
    const ended = stopped;
    stopped = [];
    for (const m of ended) {
      close(m, Shown.Closed);
    }
  }

  return { Shown, gesture, open, post, stop, programEnds };
})();
