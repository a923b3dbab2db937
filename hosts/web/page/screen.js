// The screen: the stage's device-pixel size, the canvas on its 4:3 rectangle, the picture put
// into it, fullscreen, and the animation frames the program's refreshes wait for.
// The stage covers the window, black. The program places the canvas on the stage's 4:3
// rectangle and puts the picture into it at the whole pre-scale; the browser's compositor
// stretches it onto the rectangle with its linear filter, which is the rest of the frame
// scaling, so the page's main thread never scales and a still picture costs nothing.
'use strict';

var TovraScreen = (function () {
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  let ready = false;
  let deviceWidth = 0, deviceHeight = 0;
  let placed = {}; // the canvas's device-pixel rectangle on the stage, as last set
  let picture = null; // { buffer, rgba, image }: putPicture's ImageData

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

  // Called by the glue once the program's entry points are there: the program learns the
  // stage's size, and from now on every change of it.
  function start() {
    ready = true;
    Module._web_resize(deviceWidth, deviceHeight);
  }

  // Called by the taps; the stage's size in device pixels, as the program last heard it.
  function area() {
    return { width: deviceWidth, height: deviceHeight };
  }

  // Called by TovraPage.putPicture; the canvas as WIDTH x HEIGHT, on the device-pixel
  // rectangle (X, Y, W, H) of the stage; ROWS rows from row TOP of the RGBA picture at RGBA in
  // the program's memory put into it.
  function putPicture(rgba, width, height, top, rows, x, y, w, h) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const dpr = window.devicePixelRatio || 1;
    if (x !== placed.x || y !== placed.y || w !== placed.w || h !== placed.h || dpr !== placed.dpr) {
      placed = { x, y, w, h, dpr };
      const style = canvas.style;
      [style.left, style.top, style.width, style.height] = [x, y, w, h].map((v) => `${v / dpr}px`);
    }
    if (rows > 0) {
      // The whole picture is one ImageData over the program's memory, made again only when
      // the picture's place or size or the memory itself changes; a refresh puts its rows.
      const p = picture;
      if (!p || p.buffer !== HEAPU8.buffer || p.rgba !== rgba || p.image.width !== width || p.image.height !== height) {
        const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
        picture = { buffer: HEAPU8.buffer, rgba, image: new ImageData(pixels, width, height) };
      }
      context.putImageData(picture.image, 0, 0, 0, top, width, rows);
    }
  }

  // Called by the keys (the program's fullscreen key) and by a double click on the stage.
  function toggleFullscreen() {
    const d = document;
    if (d.fullscreenElement || d.webkitFullscreenElement) {
      (d.exitFullscreen || d.webkitExitFullscreen).call(d);
    } else {
      const e = d.documentElement;
      const request = e.requestFullscreen || e.webkitRequestFullscreen;
      if (request) {
        Promise.resolve(request.call(e)).catch(() => TovraWatch.warnOnce('the browser refused fullscreen'));
      }
    }
  }

  // --- the frames the program's refreshes wait for ----------------------------------------
  // A hidden page gets no animation frames; its refreshes go on unseen at 60 Hz, so the show
  // and its music keep their pace.
  const HiddenFrameMs = 1000 / 60;
  let frameWait = null;

  // Called by TovraPage.nextFrame; the next animation frame (1), or 0 when TIMEOUT_MS (if not
  // negative) pass first.
  function nextFrame(timeoutMs) {
    return new Promise((resolve) => {
      // THEN: what was put off until the wait is over (afterFrameWait).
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

  // Called by TovraAudio before every close of a context: F now when the program waits for
  // no frame, else once the frame (or the wait's end) has come.
  function afterFrameWait(f) {
    if (frameWait) {
      frameWait.then.push(f);
    } else {
      f();
    }
  }

  return { start, area, putPicture, toggleFullscreen, nextFrame, afterFrameWait };
})();
