// The page around the program (emitted before emscripten's own glue, so Module is ours to
// set up): the program's files from the page itself, the canvas, keys and taps, the controls,
// hint and readable text of each step, the audio worklet, and the page's state for whoever
// watches it (dataset.state, step, exit, micros, refreshes). TovraFiles (the payloads) and
// TovraWorkletSource are put into the page by hosts/web/assemble.js.
'use strict';

var TovraPage = (function () {
  const root = document.documentElement;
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
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
      bytes[i] = text.charCodeAt(i);
    }
    return bytes;
  }

  // --- the canvas: device-pixel size, black bars, the picture put in as scaled -------------
  let deviceWidth = 0, deviceHeight = 0;

  function fit(width, height) {
    if (width < 1 || height < 1 || (width === deviceWidth && height === deviceHeight)) {
      return;
    }
    deviceWidth = width;
    deviceHeight = height;
    canvas.width = width;
    canvas.height = height;
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
    if (ready) {
      Module._web_resize(width, height);
    }
  }

  function fitFromLayout() {
    const dpr = window.devicePixelRatio || 1;
    fit(Math.round(canvas.clientWidth * dpr), Math.round(canvas.clientHeight * dpr));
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
      observer.observe(canvas, { box: 'device-pixel-content-box' });
    } catch (e) {
      observer.observe(canvas);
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

  // A key or a tap is a user gesture: a sound the browser held back may start now.
  function gesture() {
    if (audio && !audio.closed && audio.context.state === 'suspended') {
      audio.context.resume().catch(() => {});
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
    gesture();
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
        (controls.contains(event.target) && (event.key === 'Enter' || event.key === ' ')))) {
      return;
    }
    gesture();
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

  canvas.addEventListener('pointerdown', (event) => {
    lastPointer = event.pointerType;
  });
  // A tap on the picture: an answer's row on the text screen, the next page on a text page;
  // at other times (the scenes, the end) nothing.
  canvas.addEventListener('pointerup', (event) => {
    if (!ready || event.pointerType === 'mouse' || step.kind === 'other') {
      return;
    }
    const rect = canvas.getBoundingClientRect();
    const x = Math.floor(((event.clientX - rect.left) * canvas.width) / rect.width);
    const y = Math.floor(((event.clientY - rect.top) * canvas.height) / rect.height);
    deliverKey(Module._web_tap(x, y));
  });
  canvas.addEventListener('dblclick', () => {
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

  // --- audio: an AudioWorklet at the mixing rate, fed from the program's thread -------------
  const PrebufferSeconds = 0.2;
  const PumpMilliseconds = 40;
  let audio = null;
  let workletUrl = null;

  function audioOpen(rate) {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) {
      warnOnce('this browser has no Web Audio; the show goes on without music');
      return false;
    }
    let audioContext;
    try {
      audioContext = new AudioContextClass({ sampleRate: rate });
    } catch (e) {
      warnOnce(`the browser refuses sound at ${rate} Hz (${e.message}); the show goes on without music`);
      return false;
    }
    if (!audioContext.audioWorklet || typeof AudioWorkletNode === 'undefined') {
      warnOnce('this browser has no AudioWorklet; the show goes on without music');
      audioContext.close();
      return false;
    }
    const a = { context: audioContext, node: null, pending: [], failed: false, closed: false };
    audio = a;
    // A data: URL, not a blob: one, which a page opened from disk may not load as a module.
    workletUrl = workletUrl || 'data:text/javascript;base64,' + btoa(TovraWorkletSource);
    audioContext.audioWorklet.addModule(workletUrl).then(() => {
      if (a.closed) {
        return;
      }
      a.node = new AudioWorkletNode(audioContext, 'tovra-music', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [2],
        processorOptions: { prebuffer: Math.round(rate * PrebufferSeconds) },
      });
      a.node.connect(audioContext.destination);
      for (const chunk of a.pending) {
        a.node.port.postMessage(chunk, [chunk.buffer]);
      }
      a.pending = [];
    }).catch((e) => {
      a.failed = true;
      a.pending = [];
      warnOnce(`the audio worklet does not load (${e && e.message ? e.message : e}); the show goes on without music`);
    });
    if (audioContext.state === 'suspended') {
      audioContext.resume().catch(() => {});
      setTimeout(() => {
        if (!a.closed && audioContext.state === 'suspended') {
          warnOnce('the browser holds the sound back until the next key or tap');
        }
      }, 1000);
    }
    a.timer = setInterval(() => Module._web_audio_pump(), PumpMilliseconds);
    return true;
  }

  // FRAMES interleaved stereo frames at STEREO in the program's memory.
  function audioPost(stereo, frames) {
    const a = audio;
    if (!a || a.closed || a.failed) {
      return;
    }
    const chunk = HEAPF32.slice(stereo >> 2, (stereo >> 2) + 2 * frames);
    if (a.node) {
      a.node.port.postMessage(chunk, [chunk.buffer]);
    } else {
      a.pending.push(chunk);
    }
  }

  function audioClose() {
    const a = audio;
    audio = null;
    if (!a || a.closed) {
      return;
    }
    a.closed = true;
    clearInterval(a.timer);
    if (a.node) {
      a.node.disconnect();
    }
    a.context.close().catch(() => {});
  }

  // --- the program's waits -----------------------------------------------------------------
  // The next animation frame (1), or 0 when TIMEOUT_MS (if not negative) pass first. A hidden
  // page gets no animation frames; its refreshes go on unseen at 60 Hz, so the show and its
  // music keep their pace.
  const HiddenFrameMs = 1000 / 60;
  let frameWait = null;

  function nextFrame(timeoutMs) {
    return new Promise((resolve) => {
      const wait = { frame: 0, timer: 0, hiddenTimer: 0, finish: null };
      const finish = (result) => {
        cancelAnimationFrame(wait.frame);
        clearTimeout(wait.timer);
        clearTimeout(wait.hiddenTimer);
        if (frameWait === wait) {
          frameWait = null;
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

  function putPicture(rgba, x, y, w, h) {
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4);
    context.putImageData(new ImageData(pixels, w, h), x, y);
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
    Promise.all([unpack(TovraFiles.exe), unpack(TovraFiles.mod)])
      .then(([exeBytes, modBytes]) => {
        exe = exeBytes;
        mod = modBytes;
        return WebAssembly.instantiate(exe.subarray(0, TovraFiles.imageSize), imports);
      })
      .then((result) => receive(result.instance, result.module))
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
    audioOpen,
    audioPost,
    audioClose,
    showStep,
    refreshed(count) {
      root.dataset.refreshes = String(count);
    },
    setState(state) {
      root.dataset.state = state;
    },
    end(status, micros, state) {
      root.dataset.exit = String(status);
      root.dataset.micros = String(Math.round(micros));
      root.dataset.state = state;
    },
  };
})();
