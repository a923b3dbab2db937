// What the page tells whoever watches it (the browser tests, tests/web/measure.js, a reader
// with the browser's tools open), kept in one place so that every name is listed here:
// the root element's data attributes, the warnings on the console, and what the program wrote
// on its standard error. The shell's style sheet reads data-step and data-layout too.
//   data-state     "run", "key" (the program waits for a key), "end", "stop" (TovraPage)
//   data-step      the key read: "question", "rate", "page", "other" (TovraSteps)
//   data-layout    where the controls stand: "below", "beside", "over" (TovraSteps)
//   data-audio     the music's state, one of TovraAudio.Shown
//   data-audio-lead, data-audio-catching   how far ahead of the mix the show's changes land
//   data-refreshes, data-exit, data-micros the program's refreshes, and how and when it ended
// The page's script is emitted before emscripten's own glue, which makes Module ours to set up;
// its parts follow each other in the order hosts/web/CMakeLists.txt gives, this one first.
'use strict';
performance.mark('script'); // the page's own script begins (for tests/web/measure.js)

var TovraWatch = (function () {
  const root = document.documentElement;
  const warned = new Set();
  // What the program wrote on its standard error, a line an entry.
  const errorLines = [];

  // Called by every part of the page; data-NAME (NAME in camelCase) becomes VALUE.
  function set(name, value) {
    root.dataset[name] = value;
  }

  // Called wherever the page goes on without something the browser refuses; TEXT on the
  // console as a warning, the first time only.
  function warnOnce(text) {
    if (!warned.has(text)) {
      warned.add(text);
      console.warn('tovrainv: ' + text);
    }
  }

  return { set, warnOnce, errorLines };
})();
