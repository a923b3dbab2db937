// The page around the program (emitted before emscripten's own glue, so Module is ours to
// set up): the program's files from the page itself, the canvas, keys and taps, the controls,
// hint and readable text of each step, the audio worklet, and the page's state for whoever
// watches it (dataset.state, step, exit, micros, refreshes). TovraFiles (the payloads),
// TovraMixerGlue (the mixer's glue) and TovraWorkletSource are put into the page by
// hosts/web/assemble.js.
'use strict';
performance.mark('script'); // the page's own script begins (for tests/web/measure.js)

var TovraPage = (function () {
  const root = document.documentElement;
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const warned = new Set();
  let ready = false;
  let keyWaiter = null;
  let lastPointer = 'mouse';

  function warnOnce(text) {
    if (!warned.has(text)) {
      warned.add(text);
      console.warn('tovrainv: ' + text);
    }
  }

  function decode(base64) {
    if (Uint8Array.fromBase64) {
      return Uint8Array.fromBase64(base64); // at the browser's own speed, where it has it
    }
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
      bytes[i] = text.charCodeAt(i);
    }
    return bytes;
  }

  // --- the picture: the stage's device-pixel size, the canvas on its 4:3 rectangle ---------
  // The stage covers the window, black. The program places the canvas on the stage's 4:3
  // rectangle and puts the picture into it at the whole pre-scale; the browser's compositor
  // stretches it onto the rectangle with its linear filter, which is the rest of the frame
  // scaling, so the page's main thread never scales and a still picture costs nothing.
  let deviceWidth = 0, deviceHeight = 0;
  let placement = '';

  function fit(width, height) {
    if (width < 1 || height < 1 || (width === deviceWidth && height === deviceHeight)) {
      return;
    }
    deviceWidth = width;
    deviceHeight = height;
    if (ready) {
      Module._web_resize(width, height);
    }
  }

  function fitFromLayout() {
    const dpr = window.devicePixelRatio || 1;
    fit(Math.round(stage.clientWidth * dpr), Math.round(stage.clientHeight * dpr));
  }

  // The exact device-pixel box where the browser reports one that agrees with the pixel ratio
  // (an emulated ratio may not reach it), else the CSS size times the ratio.
  if (typeof ResizeObserver !== 'undefined') {
    const observer = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      const dpr = window.devicePixelRatio || 1;
      const width = Math.round(entry.contentRect.width * dpr);
      const height = Math.round(entry.contentRect.height * dpr);
      if (box && Math.abs(box.inlineSize - width) <= 1 && Math.abs(box.blockSize - height) <= 1) {
        fit(box.inlineSize, box.blockSize);
      } else {
        fit(width, height);
      }
    });
    try {
      observer.observe(stage, { box: 'device-pixel-content-box' });
    } catch (e) {
      observer.observe(stage);
    }
  }
  window.addEventListener('resize', fitFromLayout);
  // A window moved to a screen of another pixel density keeps its CSS size.
  (function watchPixelRatio() {
    if (!window.matchMedia) {
      return;
    }
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => {
      fitFromLayout();
      watchPixelRatio();
    }, { once: true });
  })();
  fitFromLayout();
  // A canvas the browser had to drop (its memory taken back) comes back empty.
  canvas.addEventListener('contextrestored', () => {
    if (ready) {
      Module._web_resize(deviceWidth, deviceHeight);
    }
  });

  // The canvas as WIDTH x HEIGHT, on the device-pixel rectangle (X, Y, W, H) of the stage;
  // ROWS rows from row TOP of the RGBA picture at RGBA in the program's memory put into it.
  function putPicture(rgba, width, height, top, rows, x, y, w, h) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const dpr = window.devicePixelRatio || 1;
    const place = [x, y, w, h].map((v) => `${v / dpr}px`);
    const joined = place.join();
    if (joined !== placement) {
      placement = joined;
      const style = canvas.style;
      [style.left, style.top, style.width, style.height] = place;
    }
    if (rows > 0) {
      const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba + top * width * 4, rows * width * 4);
      context.putImageData(new ImageData(pixels, width, rows), 0, top);
    }
  }

  function toggleFullscreen() {
    const d = document;
    if (d.fullscreenElement || d.webkitFullscreenElement) {
      (d.exitFullscreen || d.webkitExitFullscreen).call(d);
    } else {
      const e = d.documentElement;
      const request = e.requestFullscreen || e.webkitRequestFullscreen;
      if (request) {
        Promise.resolve(request.call(e)).catch(() => warnOnce('the browser refused fullscreen'));
      }
    }
  }

  // --- keys and taps -------------------------------------------------------------------------
  let codeBuffer = 0, keyBuffer = 0;
  const EscWord = 0x011b;
  const EscCharacter = 27; // what the program tests, whatever key gave it

  function wake() {
    if (keyWaiter) {
      const resolve = keyWaiter;
      keyWaiter = null;
      resolve();
    }
  }

  // deliverKey: the one way a key reaches the program, whatever gave it (a keydown, a tap on
  // the picture, one of the page's controls). It is called synchronously inside the trusted
  // event handler, so whatever a browser allows only inside a user gesture (starting sound)
  // can be done here: until keyGiven below, step.kind tells which key read the program is
  // at, and at the rate menu step.rates gives the rate of each answer's word (the program
  // goes by the word's character, its low byte: a keypad digit chooses as the top row's does).
  function deliverKey(word) {
    if (!ready || !word) {
      return;
    }
    audioGesture(word);
    Module._web_push_key(word);
    keyGiven(word);
    wake();
  }

  window.addEventListener('keydown', (event) => {
    if (!ready) {
      return;
    }
    // While controls are shown, Tab moves between them and Enter or Space presses the one
    // that has the focus, as on any page; every other key is the program's as always.
    if (controlsShown() && (event.key === 'Tab' ||
        (onControls(event.target) && (event.key === 'Enter' || event.key === ' ')))) {
      return;
    }
    stringToUTF8(event.code || '', codeBuffer, 64);
    stringToUTF8(event.key || '', keyBuffer, 64);
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    const modifiers = (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.shiftKey ? 4 : 0) |
      (event.metaKey ? 8 : 0) | (altGraph ? 16 : 0);
    const action = Module._web_keydown(codeBuffer, keyBuffer, modifiers);
    if (action & 1) {
      event.preventDefault();
    }
    if ((action & 2) && !event.repeat) {
      toggleFullscreen();
    }
    deliverKey(action >>> 8);
  });

  stage.addEventListener('pointerdown', (event) => {
    lastPointer = event.pointerType;
  });
  // A tap on the picture or on the bars beside it, in the stage's device pixels: an answer's
  // row on the text screen, the next page on a text page; at other times (the scenes, the
  // end) nothing.
  stage.addEventListener('pointerup', (event) => {
    if (!ready || event.pointerType === 'mouse' || step.kind === 'other') {
      return;
    }
    // A pointer event made by script may have no place, and a stage laid out to nothing none.
    const rect = stage.getBoundingClientRect();
    if (!(rect.width > 0 && rect.height > 0 && Number.isFinite(event.clientX) && Number.isFinite(event.clientY))) {
      return;
    }
    const x = Math.floor(((event.clientX - rect.left) * deviceWidth) / rect.width);
    const y = Math.floor(((event.clientY - rect.top) * deviceHeight) / rect.height);
    deliverKey(Module._web_tap(x, y));
  });
  stage.addEventListener('dblclick', () => {
    if (lastPointer === 'mouse') {
      toggleFullscreen();
    }
  });

  // --- the steps: controls, hint and readable text beside the picture ----------------------
  // At each key read the program's host says which read it is (showStep); the page offers
  // the answers as buttons outside the picture, says what to do, and keeps the screen's
  // lines in a live region for assistive technology.
  const controls = document.getElementById('controls');
  const hint = document.getElementById('hint');
  const reader = document.getElementById('reader');
  const coarse = !!(window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
  let step = { kind: 'other', rates: [] };
  let shownStep = '';
  let pageTurned = false;
  let focusOnControls = false;

  const Hints = {
    question: coarse
      ? 'Tap \u201cYes, with music\u201d to see the show with its music, or \u201cNo\u201d.'
      : 'Press Y (or choose \u201cYes, with music\u201d) for the show with music, any other key for none.',
    rate: coarse
      ? 'Choose a mixing rate; the music starts with it.'
      : 'Press 1 to 7 (or choose a rate) for the mixing rate; the music starts with it.',
    page: coarse
      ? 'Tap the picture to turn the page; \u201cEnd\u201d ends the show.'
      : 'Any key turns the page; Esc (or \u201cEnd\u201d) ends the show.',
  };

  // Called by the keydown handler; true when TARGET (anything an event may be sent to: the
  // window, the document, a text node, another script's element) is one of the controls.
  function onControls(target) {
    return typeof Node !== 'undefined' && target instanceof Node && controls.contains(target);
  }

  // Called by the keydown handler; true while the page shows controls.
  function controlsShown() {
    return controls.childElementCount > 0;
  }

  // Called by showStep; a button that gives WORD, named NAME for assistive technology when
  // its LABEL says less.
  function button(label, word, name) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    if (name) {
      b.setAttribute('aria-label', name);
    }
    b.addEventListener('click', () => deliverKey(word));
    return b;
  }

  // Called at each step and by an answer; BUTTONS become the controls, GROUP names them.
  // FOLLOW: the focus moves to the first of BUTTONS when the last answer was given with a
  // control (from the question to the rates; never onto End, where Enter would end the show).
  function setControls(group, buttons, follow = false) {
    focusOnControls = focusOnControls || controls.contains(document.activeElement);
    controls.replaceChildren(...buttons);
    controls.hidden = buttons.length === 0;
    if (group) {
      controls.setAttribute('aria-label', group);
    } else {
      controls.removeAttribute('aria-label');
    }
    if (buttons.length) {
      if (focusOnControls && follow) {
        buttons[0].focus();
      }
      focusOnControls = false;
    }
  }

  // Called at each step and by an answer; TEXT (none: no hint) beside the picture.
  function setHint(text) {
    hint.textContent = text || '';
    hint.hidden = !text;
  }

  // Called at each step and by an answer; LINES become the live region's paragraphs.
  function setReader(lines) {
    reader.replaceChildren(...lines.map((line) => {
      const p = document.createElement('p');
      p.textContent = line;
      return p;
    }));
  }

  // Called by the host at every key read (and once at the end, as "other"): KIND, the screen's
  // LINES (one string, a line a row) and at the rate menu its RATES ("word:hz;...").
  function showStep(kind, lines, rates) {
    // The rate menu is read again after every key it ignores: the same step, kept as it is,
    // so the focus stays and a screen reader does not hear the dialogue again.
    const shown = `${kind}\n${rates}\n${lines}`;
    if (shown === shownStep) {
      return;
    }
    shownStep = shown;
    step = {
      kind,
      rates: rates ? rates.split(';').map((r) => {
        const [word, hz] = r.split(':').map(Number);
        return { word, hz };
      }) : [],
    };
    root.dataset.step = kind;
    setReader(lines ? lines.split('\n') : []);
    if (kind === 'question') {
      setControls('Music', [button('Yes, with music', 0x1579), button('No', 0x316e, 'No music')]);
      setHint(Hints.question);
    } else if (kind === 'rate') {
      setControls('Mixing rate', step.rates.map((r) => button(`${r.hz} Hz`, r.word)), true);
      setHint(Hints.rate);
    } else if (kind === 'page') {
      if (!controlsShown()) {
        setControls('The show', [button('End', EscWord, 'End the show')]);
      }
      setHint(pageTurned ? '' : Hints.page);
    } else {
      setControls('', []);
      setHint('');
    }
  }

  // Called by deliverKey after WORD has gone to the program: an answer takes its step's
  // controls, hint and text away; on the text pages the hint goes with the first page turned,
  // the End control with Esc.
  function keyGiven(word) {
    const kind = step.kind;
    const character = word & 0xff;
    const answered = kind === 'question' ||
      (kind === 'rate' && step.rates.some((r) => (r.word & 0xff) === character)) ||
      (kind === 'page' && character === EscCharacter);
    if (kind === 'page' && !answered) {
      pageTurned = true;
      setHint('');
    }
    if (answered) {
      shownStep = '';
      step = { kind: 'other', rates: [] };
      root.dataset.step = 'other';
      setControls('', []);
      setHint('');
      setReader([]);
    }
  }

  // Called on every resize; the hint and the controls go where the picture leaves room: the
  // bars above and below it (portrait), beside it (landscape); over its foot when it fills
  // the window.
  function placePanels() {
    const w = window.innerWidth, h = window.innerHeight;
    const pictureWidth = Math.min(w, (h * 4) / 3);
    const barHeight = (h - (pictureWidth * 3) / 4) / 2;
    const barWidth = (w - pictureWidth) / 2;
    root.dataset.layout = barHeight >= 96 ? 'below' : barWidth >= 140 ? 'beside' : 'over';
    root.style.setProperty('--bar-height', `${Math.floor(barHeight)}px`);
    root.style.setProperty('--bar-width', `${Math.floor(barWidth)}px`);
  }
  window.addEventListener('resize', placePanels);
  placePanels();

  // --- audio: the music mixed in an AudioWorklet at the mixing rate --------------------------
  // The worklet (hosts/web/worklet.js) runs the player's mixer, a WebAssembly module of its
  // own; this side starts the context, hands it the module and passes on what the program
  // does to the music. WebKit lets a page sound only from inside a user's gesture, so the
  // context is made (or resumed) synchronously in the handler of the key or tap that answers
  // the rate menu, and the program's audio open takes it from there.
  // While the program waits (for a key, or a long delay) the mixer still hears the show's
  // clock now and then. While the context runs, the mixer counts the show on by its own
  // frames between two stamps, so a stamp only mends the drift between the page's clock and
  // the device's: at 1500 ppm apart that is under 0.4 ms a quarter second, well inside the
  // lead's window, and waking the page more often would cost a phone its battery for
  // nothing. While the context is held or suspended its frames stand still, and the stamp
  // it has when it runs again tells it where the show is: so then the stamps come often,
  // and one more the moment it runs.
  const PumpMilliseconds = 250;
  const StillPumpMilliseconds = 40;
  const HeldCheckMilliseconds = 1000;
  // After the last sound left the mixer, before the close: what the output may still hold
  // (Bluetooth holds a quarter second), with room. The output's latency is not asked for:
  // Firefox answers outputLatency with a synchronous call to its audio process, and was seen
  // to hang the page in it for good while its audio thread waited on the page.
  const CloseMarginSeconds = 0.5;
  const CloseTimeoutMilliseconds = 3000; // a stop the mixer never reports closes anyway
  let audio = null; // the music's context while the program plays it
  let programEnded = false;
  let closesAtEnd = []; // contexts whose music has ended, closed once the program has
  let primed = null; // a context made in a gesture, for the open that follows
  let workletUrl = null;
  let mixBytes = null; // the mixer's WebAssembly, once mixerBytes() has begun unpacking it
  let mixCompiled = null; // and compiled, once mixerCompiled() has begun compiling it

  // The mixer is unpacked and compiled once the program first waits for a key, with the
  // dialogue on screen: the opening does not wait for it, and it is there long before the
  // rate answer needs it, so that the music's start compiles nothing. The verdict's instance
  // and the worklet's are made from the one compiled module. Whatever asks first begins it.
  function mixerBytes() {
    if (!mixBytes) {
      mixBytes = unpack(TovraFiles.mix);
      mixBytes.catch(() => {}); // the audio open reports it
    }
    return mixBytes;
  }

  function mixerCompiled() {
    if (!mixCompiled) {
      mixCompiled = mixerBytes().then((bytes) => WebAssembly.compile(bytes));
      mixCompiled.catch(() => {}); // the verdict and the audio open report it
    }
    return mixCompiled;
  }

  // The start's verdict (does the module play?) is the mixer's, from its own module run on
  // this thread: the program's module carries no mixer. It is made when asked, once the
  // rate answer has started the music, and let go after its answer: the worklet mixes.
  let mixerGlue = null;

  function moduleLoads(bytes) {
    if (!mixerGlue) {
      // The glue as a script of its own: the page's policy lets no string be run as code.
      mixerGlue = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'data:text/javascript;base64,' + btoa(TovraMixerGlue);
        script.onload = () => resolve(TovraMixModule);
        script.onerror = () => reject(new Error('its glue does not load'));
        document.head.appendChild(script);
      });
    }
    const instance = Promise.all([mixerGlue, mixerCompiled()]).then(([factory, compiled]) => new Promise((resolve, reject) => {
      factory({
        print() {},
        printErr() {},
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(compiled, imports)
            .then((made) => receive(made, compiled))
            .catch(reject);
          return {};
        },
      }).then(resolve, reject);
    }));
    return instance.then((mix) => {
      const at = mix._mix_module_buffer(bytes.length);
      mix.HEAPU8.set(bytes, at);
      const loads = mix._mix_loads(bytes.length) !== 0;
      mix._mix_close();
      return loads;
    }).catch((e) => {
      // A browser that cannot run the mixer has no fault to find in the module: the show
      // goes on as with any other sound the browser refuses, and the audio open says why.
      warnOnce(`the music's mixer does not run on the page (${e && e.message ? e.message : e})`);
      return true;
    });
  }

  function setAudioState(state) {
    root.dataset.audio = state;
  }

  // Every close of a context goes through here, and none is made while the program waits for
  // an animation frame: one waiting is put off until the frame (or the wait's end) has come.
  // Firefox ESR was seen to freeze a page for good when a context closed near the program's
  // frame waits; whatever the cause, the page never puts the two together.
  function closeContext(context) {
    return new Promise((resolve) => {
      const close = () => context.close().catch(() => {}).then(resolve);
      if (frameWait) {
        frameWait.then.push(close);
      } else {
        close();
      }
    });
  }

  function makeContext(rate) {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) {
      warnOnce('this browser has no Web Audio; the show goes on without music');
      return null;
    }
    let context;
    try {
      context = new AudioContextClass({ sampleRate: rate });
    } catch (e) {
      warnOnce(`the browser refuses sound at ${rate} Hz (${e.message}); the show goes on without music`);
      return null;
    }
    if (!context.audioWorklet || typeof AudioWorkletNode === 'undefined') {
      warnOnce('this browser has no AudioWorklet; the show goes on without music');
      closeContext(context);
      return null;
    }
    // A data: URL, not a blob: one, which a page opened from disk may not load as a module.
    workletUrl = workletUrl || 'data:text/javascript;base64,' + btoa(TovraWorkletSource);
    const loading = context.audioWorklet.addModule(workletUrl);
    loading.catch(() => {}); // the open reports it
    return { context, loading, gestured: false };
  }

  // Called by deliverKey, synchronously inside the handler of the event that gives WORD, before
  // the program has it: the sound starts (or comes back) inside the user's gesture, which is
  // where browsers allow it. At the rate menu, the answer's rate is the context's. A script's
  // key is no gesture (navigator.userActivation tells, where the browser has it).
  function audioGesture(word) {
    const character = word & 0xff;
    const answer = step.kind === 'rate' ? step.rates.find((r) => (r.word & 0xff) === character) : null;
    const rate = answer ? answer.hz : 0;
    if (rate && !audio && !(primed && primed.context.sampleRate === rate)) {
      if (primed) {
        closeContext(primed.context);
      }
      primed = makeContext(rate);
    }
    const trusted = !navigator.userActivation || navigator.userActivation.isActive;
    const made = audio || primed;
    if (made && !made.closed && trusted) {
      made.gestured = true;
      if (made.context.state === 'suspended') {
        made.context.resume().catch(() => {});
        if (audio === made) {
          watchHeld(made);
        }
      }
    }
  }

  // A context that is not running a second after it was made or resumed: held until a gesture
  // when none has been tried yet; after one it has no output to run on.
  function watchHeld(a) {
    clearTimeout(a.heldTimer);
    a.heldTimer = setTimeout(() => {
      if (a.closed || a.context.state === 'running') {
        return;
      }
      if (a.gestured) {
        setAudioState('no-output');
        warnOnce('the browser has no sound output for the page (no audio device?); the show goes on without music');
      } else {
        setAudioState('held');
        warnOnce('the browser holds the sound back until the next key or tap');
      }
    }, HeldCheckMilliseconds);
  }

  function closeAudio(a, state) {
    if (a.closed) {
      return;
    }
    a.closed = true;
    clearTimeout(a.timer);
    clearTimeout(a.heldTimer);
    clearTimeout(a.closeTimer);
    if (audio === a) {
      audio = null;
    }
    if (a.node) {
      a.node.port.onmessage = null;
      a.node.disconnect();
    }
    closeContext(a.context).then(() => setAudioState(state));
  }

  // A context whose music the program stopped closes once the program has ended too, so that
  // the teardown of the sound never runs beside the program's last screens.
  function closeAfterStop(a) {
    if (programEnded) {
      closeAudio(a, 'closed');
    } else if (!closesAtEnd.includes(a)) {
      closesAtEnd.push(a);
    }
  }

  function mixerSays(a, m) {
    if (m.kind === 'ready') {
      if (a.context.state === 'running') {
        setAudioState('running');
      }
    } else if (m.kind === 'failed') {
      warnOnce(`the music's mixer does not run in the audio worklet (${m.message}); the show goes on without music`);
      closeAudio(a, 'failed');
    } else if (m.kind === 'ended') {
      // The mixer's last frame still has the context's latency and the output's to go
      // before it is heard.
      const latency = a.context.baseLatency || 0;
      clearTimeout(a.closeTimer);
      a.closeTimer = setTimeout(() => closeAfterStop(a), 1000 * (latency + CloseMarginSeconds));
    } else if (m.kind === 'status') {
      // How far ahead of the mix the show's changes land, for whoever watches the page.
      root.dataset.audioLead = (1000 * m.behind / a.context.sampleRate).toFixed(1);
      root.dataset.audioCatching = m.catching ? '1' : '0';
    }
  }

  // Called by the program's audio open: RATE Hz, the module's BYTES (a copy), LOOP, the
  // four channel VOLUMES at the start. True when the music goes to a context.
  function audioOpen(rate, bytes, loop, volumes) {
    audioClose(0);
    let made = primed && primed.context.sampleRate === rate && primed.context.state !== 'closed' ? primed : null;
    if (primed && primed !== made) {
      closeContext(primed.context);
    }
    primed = null;
    made = made || makeContext(rate);
    if (!made) {
      setAudioState('none');
      return false;
    }
    const a = Object.assign(made, { node: null, pending: [], closed: false, timer: 0, heldTimer: 0, closeTimer: 0 });
    audio = a;
    const context = a.context;
    setAudioState(context.state === 'running' ? 'starting' : 'held');
    context.addEventListener('statechange', () => {
      if (!a.closed && context.state === 'running') {
        pump(a);
        setAudioState('running');
      } else if (!a.closed && context.state === 'suspended') {
        setAudioState('suspended');
      }
    });
    Promise.all([a.loading, mixerBytes(), mixerCompiled()]).then(([, wasmBytes, compiled]) => {
      if (a.closed) {
        return;
      }
      const node = (wasm) => new AudioWorkletNode(context, 'tovra-music', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [2],
        processorOptions: { rate, wasm, module: bytes, loop, volumes },
      });
      try {
        a.node = node(compiled);
      } catch (e) {
        // A browser that cannot hand a compiled module to its audio thread gets the bytes.
        if (e.name !== 'DataCloneError') {
          throw e;
        }
        a.node = node(wasmBytes);
      }
      a.node.port.onmessage = (event) => mixerSays(a, event.data);
      a.node.onprocessorerror = () => {
        warnOnce('the audio worklet stopped with an error; the show goes on without music');
        closeAudio(a, 'failed');
      };
      a.node.connect(context.destination);
      // The changes made meanwhile, in order; but the show's clock told afresh: a kept one is
      // as old as the wait for the worklet (a second and more on a loaded machine), and the
      // mixer takes a stamp as the show's frame when it comes.
      for (const m of a.pending) {
        if (m.kind !== 'clock') {
          a.node.port.postMessage(Object.assign({}, m, { replayed: true }));
        }
      }
      a.pending = [];
      pump(a);
    }).catch((e) => {
      warnOnce(`the audio worklet does not load (${e && e.message ? e.message : e}); the show goes on without music`);
      closeAudio(a, 'failed');
    });
    if (context.state !== 'running') {
      context.resume().catch(() => {});
      watchHeld(a);
    }
    pump(a);
    return true;
  }

  // Tells the mixer the show's clock now, and again after the pause for the context's state.
  function pump(a) {
    clearTimeout(a.timer);
    if (a.closed || audio !== a) {
      return;
    }
    Module._web_audio_pump();
    a.timer = setTimeout(() => pump(a), a.context.state === 'running' ? PumpMilliseconds : StillPumpMilliseconds);
  }

  // Called by the program's side with a message for the mixer; before the worklet is there,
  // changes wait in order and only the newest clock is kept.
  function audioPost(m) {
    const a = audio;
    if (!a || a.closed) {
      return;
    }
    if (a.node) {
      a.node.port.postMessage(m);
    } else if (m.kind === 'clock' && a.pending.length && a.pending[a.pending.length - 1].kind === 'clock') {
      a.pending[a.pending.length - 1] = m;
    } else {
      a.pending.push(m);
    }
  }

  // Called by the program's stop at show frame FRAME: the mixer plays up to that frame, and
  // the context closes once that has been heard. A context that is not running has nothing
  // more to play.
  function audioClose(frame) {
    const a = audio;
    if (!a || a.closed) {
      return;
    }
    audio = null;
    clearTimeout(a.timer);
    if (a.context.state !== 'running') {
      closeAfterStop(a);
      return;
    }
    const stop = { kind: 'stop', s: frame };
    if (a.node) {
      a.node.port.postMessage(stop);
    } else {
      a.pending.push(stop);
    }
    a.closeTimer = setTimeout(() => closeAfterStop(a), CloseTimeoutMilliseconds);
  }

  // --- the program's waits -----------------------------------------------------------------
  // The next animation frame (1), or 0 when TIMEOUT_MS (if not negative) pass first. A hidden
  // page gets no animation frames; its refreshes go on unseen at 60 Hz, so the show and its
  // music keep their pace.
  const HiddenFrameMs = 1000 / 60;
  let frameWait = null;

  function nextFrame(timeoutMs) {
    return new Promise((resolve) => {
      // THEN: what was put off until the wait is over (closeContext).
      const wait = { frame: 0, timer: 0, hiddenTimer: 0, finish: null, then: [] };
      const finish = (result) => {
        cancelAnimationFrame(wait.frame);
        clearTimeout(wait.timer);
        clearTimeout(wait.hiddenTimer);
        if (frameWait === wait) {
          frameWait = null;
        }
        for (const f of wait.then.splice(0)) {
          f();
        }
        resolve(result);
      };
      wait.finish = finish;
      frameWait = wait;
      if (timeoutMs >= 0) {
        wait.timer = setTimeout(() => finish(0), timeoutMs);
      }
      if (document.hidden) {
        wait.hiddenTimer = setTimeout(() => finish(1), HiddenFrameMs);
      } else {
        wait.frame = requestAnimationFrame(() => finish(1));
      }
    });
  }

  document.addEventListener('visibilitychange', () => {
    const wait = frameWait;
    if (wait && document.hidden) {
      cancelAnimationFrame(wait.frame);
      wait.hiddenTimer = setTimeout(() => wait.finish(1), HiddenFrameMs);
    }
  });

  function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  function nextKey() {
    return new Promise((resolve) => {
      keyWaiter = resolve;
    });
  }

  // --- the module: files, the compiled program, output --------------------------------------
  async function unpack(base64) {
    const stream = new Blob([decode(base64)]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  let exe = null, mod = null;
  const errorLines = [];

  function showFailure(text) {
    console.error('tovrainv: ' + text);
    const p = document.getElementById('failure');
    if (p) {
      p.textContent = text;
      p.hidden = false;
    }
    root.dataset.state = 'stop';
  }

  const heap = /^#heap=(\d+)$/.exec(location.hash);
  Module.arguments = heap ? ['--heap', heap[1]] : [];
  Module.print = (line) => console.log(line);
  Module.printErr = (line) => {
    errorLines.push(line);
    console.error(line);
  };
  Module.preRun = [
    () => {
      // The program opens its own file, and the module beside it, in the current directory.
      const dir = FS.cwd() === '/' ? '' : FS.cwd();
      FS.writeFile(dir + '/tovrainv.exe', exe);
      FS.writeFile(dir + '/tovra.mod', mod);
    },
  ];
  // The compiled program is the front of its own file, as an executable is on DOS.
  // Its files are unpacked first; the program's files go into place after this (preRun).
  Module.instantiateWasm = (imports, receive) => {
    if (typeof DecompressionStream === 'undefined') {
      showFailure('this browser is too old for the invitation (no DecompressionStream)');
      return {};
    }
    // Each step of the opening is marked for whoever measures it (tests/web/measure.js).
    Promise.all([unpack(TovraFiles.exe), unpack(TovraFiles.mod)])
      .then(([exeBytes, modBytes]) => {
        performance.mark('unpacked');
        exe = exeBytes;
        mod = modBytes;
        return WebAssembly.instantiate(exe.subarray(0, TovraFiles.imageSize), imports);
      })
      .then((result) => {
        performance.mark('compiled');
        receive(result.instance, result.module);
      })
      .catch((e) => showFailure('this browser cannot run the program: ' + e));
    return {};
  };
  Module.onRuntimeInitialized = () => {
    codeBuffer = Module._malloc(64);
    keyBuffer = Module._malloc(64);
    ready = true;
    Module._web_resize(deviceWidth, deviceHeight);
  };
  Module.onAbort = (what) => showFailure('the program failed: ' + what);

  return {
    errorLines,
    nextFrame,
    sleep,
    nextKey,
    putPicture,
    moduleLoads,
    audioOpen,
    audioPost,
    audioClose,
    showStep,
    refreshed(count) {
      root.dataset.refreshes = String(count);
    },
    setState(state) {
      root.dataset.state = state;
      if (state === 'key') {
        mixerCompiled();
      }
    },
    end(status, micros, state) {
      if (primed) {
        // A context made for a rate answer whose music never started.
        closeContext(primed.context);
        primed = null;
      }
      programEnded = true;
      const closes = closesAtEnd;
      closesAtEnd = [];
      for (const a of closes) {
        closeAudio(a, 'closed');
      }
      root.dataset.exit = String(status);
      root.dataset.micros = String(Math.round(micros));
      root.dataset.state = state;
    },
  };
})();
