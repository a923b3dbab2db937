// The music mixer's WebAssembly (hosts/web/mix/), a payload of TovraFiles, unpacked and
// compiled once: the start's verdict (TovraVerdict) and the worklet's mixer (TovraAudio) are
// instances of the one compiled module. It is begun once the program first waits for a key,
// with the dialogue on screen: the opening does not wait for it, and it is there long before
// the rate answer needs it, so that the music's start compiles nothing. Whatever asks first
// begins it.
'use strict';

var TovraMixerWasm = (function () {
  let mixBytes = null; // once bytes() has begun unpacking it
  let mixCompiled = null; // once compiled() has begun compiling it

  // Called by compiled() and by the audio open (a browser that cannot hand its audio thread a
  // compiled module gets the bytes); the mixer's WebAssembly.
  function bytes() {
    if (!mixBytes) {
      mixBytes = TovraLoading.unpack(TovraFiles.mix);
      mixBytes.catch(() => {}); // the audio open reports it
    }
    return mixBytes;
  }

  // Called when the program first waits for a key, by the verdict and by the audio open; the
  // mixer's compiled module.
  function compiled() {
    if (!mixCompiled) {
      mixCompiled = bytes().then((wasm) => WebAssembly.compile(wasm));
      mixCompiled.catch(() => {}); // the verdict and the audio open report it
    }
    return mixCompiled;
  }

  return { bytes, compiled };
})();
