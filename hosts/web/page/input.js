// The input: keys and taps, and deliverKey, the one way a key reaches the program whatever
// gave it (a keydown, a tap on the picture, one of the page's controls); and the program's
// wait for a key.
'use strict';

var TovraInput = (function () {
  const stage = document.getElementById('stage');
  let ready = false;
  let codeBuffer = 0, keyBuffer = 0;
  let keyWaiter = null;
  let lastPointer = 'mouse';

  // Called by the glue once the program's memory is there: the keys go to it from now on.
  function start() {
    codeBuffer = Module._malloc(64);
    keyBuffer = Module._malloc(64);
    ready = true;
  }

  function wake() {
    if (keyWaiter) {
      const resolve = keyWaiter;
      keyWaiter = null;
      resolve();
    }
  }

  // Called by the keydown and tap handlers here and by the controls' buttons (TovraSteps),
  // synchronously inside the trusted event handler, so whatever a browser allows only inside
  // a user gesture (starting sound) can be done here: until keyGiven, the steps still know
  // which key read the program is at, and so the rate that WORD answers at the rate menu.
  function deliverKey(word) {
    if (!ready || !word) {
      return;
    }
    TovraAudio.gesture(TovraSteps.rateOf(word));
    Module._web_push_key(word);
    TovraSteps.keyGiven(word);
    wake();
  }

  // Called by TovraPage.nextKey; settles when the next key has been given.
  function nextKey() {
    return new Promise((resolve) => {
      keyWaiter = resolve;
    });
  }

  window.addEventListener('keydown', (event) => {
    if (!ready) {
      return;
    }
    // While controls are shown, Tab moves between them and Enter or Space presses the one
    // that has the focus, as on any page; every other key is the program's as always.
    if (TovraSteps.controlsShown() && (event.key === 'Tab' ||
        (TovraSteps.onControls(event.target) && (event.key === 'Enter' || event.key === ' ')))) {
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
      TovraScreen.toggleFullscreen();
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
    if (!ready || event.pointerType === 'mouse' || TovraSteps.kind() === 'other') {
      return;
    }
    // A pointer event made by script may have no place, and a stage laid out to nothing none.
    const rect = stage.getBoundingClientRect();
    if (!(rect.width > 0 && rect.height > 0 && Number.isFinite(event.clientX) && Number.isFinite(event.clientY))) {
      return;
    }
    const area = TovraScreen.area();
    const x = Math.floor(((event.clientX - rect.left) * area.width) / rect.width);
    const y = Math.floor(((event.clientY - rect.top) * area.height) / rect.height);
    deliverKey(Module._web_tap(x, y));
  });
  stage.addEventListener('dblclick', () => {
    if (lastPointer === 'mouse') {
      TovraScreen.toggleFullscreen();
    }
  });

  return { start, deliverKey, nextKey };
})();
