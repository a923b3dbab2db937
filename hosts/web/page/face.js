// The page's face to the program: what the browser host's C++ calls (its EM_JS and EM_ASYNC_JS
// procedures in hosts/web/web_*.cpp), each handed on to the part of the page that does it.
'use strict';

var TovraPage = {
  // Read by whoever watches the page (the browser tests): what the program wrote on its
  // standard error, a line an entry.
  errorLines: TovraWatch.errorLines,

  // Called by web_host.cpp's web_next_frame, the refresh's wait: settles 1 at the next
  // animation frame, 0 when TIMEOUT_MS (if not negative) pass first.
  nextFrame(timeoutMs) {
    return TovraScreen.nextFrame(timeoutMs);
  },

  // Called by web_host.cpp's web_sleep, a delay with no refresh due: settles after MS.
  sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  },

  // Called by web_host.cpp's web_next_key with the type-ahead buffer empty: settles when a key
  // has been given.
  nextKey() {
    return TovraInput.nextKey();
  },

  // Called by web_host.cpp's web_put_picture at a refresh that changed the picture: see
  // TovraScreen.putPicture.
  putPicture(rgba, width, height, top, rows, x, y, w, h) {
    TovraScreen.putPicture(rgba, width, height, top, rows, x, y, w, h);
  },

  // Called by web_host.cpp's web_refreshed after every refresh, with their COUNT so far.
  refreshed(count) {
    TovraWatch.set('refreshes', String(count));
  },

  // Called by web_host.cpp's web_set_state: STATE is "run", or "key" while the program waits
  // for a key; the first wait for a key begins the mixer's compile.
  setState(state) {
    TovraWatch.set('state', state);
    if (state === 'key') {
      TovraMixerWasm.compiled();
    }
  },

  // Called by web_steps.cpp's web_show_step at every key read and once at the end: see
  // TovraSteps.showStep.
  showStep(kind, lines, rates) {
    TovraSteps.showStep(kind, lines, rates);
  },

  // Called by web_mixer.cpp's web_module_loads, the start's verdict: settles true when the
  // mixer plays the module BYTES.
  moduleLoads(bytes) {
    return TovraVerdict.moduleLoads(bytes);
  },

  // Called by web_audio.cpp's web_audio_open: true when the music goes to a context; see
  // TovraAudio.open.
  audioOpen(rate, bytes, loop, volumes, clockMs) {
    return TovraAudio.open(rate, bytes, loop, volumes, clockMs);
  },

  // Called by web_audio.cpp's web_audio_clock and web_audio_volumes with a message for the
  // mixer, stamped with its show frame.
  audioPost(said) {
    TovraAudio.post(said);
  },

  // Called by web_audio.cpp's web_audio_close, the program's stop at show frame FRAME.
  audioClose(frame) {
    TovraAudio.stop(frame);
  },

  // Called by web_host.cpp's web_end once the program has ended with exit STATUS after MICROS
  // of run time: the music's contexts close, and the page's STATE becomes "end" or "stop".
  end(status, micros, state) {
    TovraAudio.programEnds();
    TovraWatch.set('exit', String(status));
    TovraWatch.set('micros', String(Math.round(micros)));
    TovraWatch.set('state', state);
  },
};
