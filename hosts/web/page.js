// The page around the program (emitted before emscripten's own glue, so Module is ours to
// set up): the program's files from the page itself, the canvas, keys and taps, the audio
// worklet, and the page's state for whoever watches it (dataset.state, exit, micros,
// refreshes). TovraFiles (the payloads) and TovraWorkletSource are put into the page by
// hosts/web/assemble.js.
'use strict';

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
    if (place.join() !== placement) {
      placement = place.join();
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

  window.addEventListener('keydown', (event) => {
    if (!ready) {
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
    wake();
  });

  stage.addEventListener('pointerdown', (event) => {
    lastPointer = event.pointerType;
  });
  // A tap on the picture or on the bars beside it, in the stage's device pixels.
  stage.addEventListener('pointerup', (event) => {
    if (!ready || event.pointerType === 'mouse') {
      return;
    }
    gesture();
    const rect = stage.getBoundingClientRect();
    const x = Math.floor(((event.clientX - rect.left) * deviceWidth) / rect.width);
    const y = Math.floor(((event.clientY - rect.top) * deviceHeight) / rect.height);
    Module._web_tap(x, y);
    wake();
  });
  stage.addEventListener('dblclick', () => {
    if (lastPointer === 'mouse') {
      toggleFullscreen();
    }
  });

  // On a touch screen, say once how to answer without a keyboard.
  if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) {
    const hint = document.getElementById('hint');
    if (hint) {
      hint.hidden = false;
      setTimeout(() => hint.classList.add('gone'), 6000);
    }
  }

  // --- audio: an AudioWorklet at the mixing rate, fed from the program's thread -------------
  const PrebufferSeconds = 0.2;
  const PumpMilliseconds = 40;
  const DeviceLatencySeconds = 0.1;
  let audio = null;
  let workletUrl = null;

  function audioOpen(rate) {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) {
      warnOnce('this browser has no Web Audio; the show goes on without music');
      return false;
    }
    // The music is no reply to a key: a device buffer of a tenth of a second (besides the
    // worklet's own queue) lets the audio thread wake a tenth as often as the interactive
    // default would, which is most of what a waiting page costs. An engine that refuses the
    // hint still gets its default.
    let audioContext;
    try {
      try {
        audioContext = new AudioContextClass({ sampleRate: rate, latencyHint: DeviceLatencySeconds });
      } catch (e) {
        audioContext = new AudioContextClass({ sampleRate: rate });
      }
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
