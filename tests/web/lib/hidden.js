'use strict';
// A hidden tab as browsers make one of a page nobody looks at, for engines whose drivers
// cannot hide a tab (headless Chromium never reports one hidden): while hidden the document
// says so (document.hidden, visibilityState, a visibilitychange event each way), animation
// frames are held until it is shown again, and timers fire only on whole seconds, as
// Chromium's intensive throttling of background tabs does.

// Runs in the page before its scripts (or after, in an engine without preload scripts: the
// page looks up what it uses at each call). window.__tovraHidden.set(HIDDEN) hides or shows it.
function hiddenTabScript() {
  let hidden = false;
  const define = (name, get) => Object.defineProperty(Document.prototype, name, { configurable: true, get });
  define('hidden', () => hidden);
  define('visibilityState', () => (hidden ? 'hidden' : 'visible'));

  const raf = window.requestAnimationFrame.bind(window);
  const caf = window.cancelAnimationFrame.bind(window);
  const held = new Map(); // our id -> the callback held while hidden
  const real = new Map(); // our id -> the browser's id
  let nextId = 1;
  window.requestAnimationFrame = (callback) => {
    const id = nextId++;
    real.set(id, raf((time) => {
      real.delete(id);
      if (hidden) held.set(id, callback);
      else callback(time);
    }));
    return id;
  };
  window.cancelAnimationFrame = (id) => {
    if (real.has(id)) caf(real.get(id));
    real.delete(id);
    held.delete(id);
  };

  const setTimer = window.setTimeout.bind(window);
  window.setTimeout = (callback, delay = 0, ...args) => {
    if (!hidden) return setTimer(callback, delay, ...args);
    const now = Date.now();
    const aligned = Math.ceil((now + Math.max(0, delay)) / 1000) * 1000;
    return setTimer(callback, aligned - now, ...args);
  };

  window.__tovraHidden = {
    set(value) {
      if (value === hidden) return;
      hidden = value;
      document.dispatchEvent(new Event('visibilitychange'));
      if (!hidden) {
        const due = [...held.values()];
        held.clear();
        raf((time) => due.forEach((callback) => callback(time)));
      }
    },
  };
}

module.exports = { hiddenTabScript };
