// The program's start on the page: its own file (the WebAssembly image with the resource block
// behind it) and the music module unpacked from the page itself, the image compiled, both files
// put where the program opens them, and the glue's hooks for its output and its faults.
// TovraFiles (the payloads) is put into the page by hosts/web/assemble.js.
'use strict';

var TovraLoading = (function () {
  let exe = null, mod = null;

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

  // Called by the loading and by TovraMixerWasm; the bytes a payload of TovraFiles holds.
  async function unpack(base64) {
    const stream = new Blob([decode(base64)]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // A start that cannot go on: TEXT on the console and on the page, which stops.
  function showFailure(text) {
    console.error('tovrainv: ' + text);
    const p = document.getElementById('failure');
    if (p) {
      p.textContent = text;
      p.hidden = false;
    }
    TovraWatch.set('state', 'stop');
  }

  const heap = /^#heap=(\d+)$/.exec(location.hash);
  Module.arguments = heap ? ['--heap', heap[1]] : [];
  Module.print = (line) => console.log(line);
  Module.printErr = (line) => {
    TovraWatch.errorLines.push(line);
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
  // The keys and the screen wait for the program's memory and its entry points.
  Module.onRuntimeInitialized = () => {
    TovraInput.start();
    TovraScreen.start();
  };
  Module.onAbort = (what) => showFailure('the program failed: ' + what);

  return { unpack };
})();
