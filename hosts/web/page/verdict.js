// The start's verdict (does the module play?) is the mixer's, from its own module run on this
// thread: the program's module carries no mixer. It is made when asked, once the rate answer
// has started the music, and let go after its answer: the worklet mixes.
// TovraMixerGlue (the mixer's glue) is put into the page by hosts/web/assemble.js.
'use strict';

var TovraVerdict = (function () {
  let mixerGlue = null;

  // Called by TovraPage.moduleLoads; settles true when the mixer plays the module BYTES.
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
    const instance = Promise.all([mixerGlue, TovraMixerWasm.compiled()]).then(([factory, compiled]) => new Promise((resolve, reject) => {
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
      TovraWatch.warnOnce(`the music's mixer does not run on the page (${e && e.message ? e.message : e})`);
      return true;
    });
  }

  return { moduleLoads };
})();
