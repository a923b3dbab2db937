// The video of an invitation, made in the page: the show runs on a virtual clock in a Worker
// (the program on the headless host's deterministic parts, as the capture tool runs it, with
// its default keys and a hold on each text page), the browser's WebCodecs encode it, and the
// muxer bundled from npm writes the file. Every refresh is shown for exactly its time, so
// the video is the same whatever the machine's speed.
//
//   TovraVideo.videoSupport({size, fps}) -> Promise<{ok: true, type, extension} |
//                                                  {ok: false, reason}>
//   TovraVideo.makeInvitationVideo({exe, mod, size, fps, hold, onProgress, signal})
//     -> Promise<{blob, type, extension}>
//
// EXE is the program's own file (tovrainv.exe: the page's WebAssembly image with the block
// behind it), MOD the module; both Uint8Array. SIZE '720x540' or '1440x1080', FPS 30 or 60,
// HOLD the seconds each text page stays up (5). onProgress({done, total, share, secondsLeft})
// is called a few times a second; SIGNAL (an AbortSignal) cancels. A cancelled or failed run
// rejects with an Error whose message says why, and leaves nothing behind.
//
// TovraVideoPayload (written by the build before this script): the Worker's source, the
// run's WebAssembly (gzip, base64), and where the resource table lies in the page's image
// and in the run's, so that the run reads whatever block lies behind EXE as the page does.
'use strict';

globalThis.TovraVideo = (() => {
  const Sizes = { '720x540': [720, 540], '1440x1080': [1440, 1080] };
  const Rates = [30, 60];
  const QuietLimitMs = 60000;

  // The containers and codecs, best first: H.264 and AAC in MP4, else VP9 or VP8 and Opus
  // in WebM.
  function plans(width, height, fps) {
    const pixels = width * height * fps;
    // Sharp pixel edges need a high rate: about 0.65 bit a pixel at 720x540 and 30 fps.
    const bitrate = Math.round(pixels * 0.65);
    const video = (codec) => ({
      codec, width, height, framerate: fps, bitrate, bitrateMode: 'variable', latencyMode: 'quality',
    });
    const audio = (codec, rate) => ({ codec, sampleRate: 48000, numberOfChannels: 2, bitrate: rate });
    // H.264's level: 3.2 holds 720x540 at 60 fps, 4.2 1440x1080 at 60; High, Main or
    // Baseline profile, whichever the encoder has.
    const level = width * height > 414720 ? '2a' : '20';
    const mp4 = ['64', '4d', '42'].map((profile) => ({
      type: 'video/mp4', extension: 'mp4', container: 'mp4', muxVideo: 'avc', muxAudio: 'aac',
      video: { ...video(`avc1.${profile}00${level}`), avc: { format: 'avc' } },
      audio: audio('mp4a.40.2', 192000),
    }));
    const webm = (codec, mux) => ({
      type: 'video/webm', extension: 'webm', container: 'webm', muxVideo: mux, muxAudio: 'opus',
      video: video(codec), audio: audio('opus', 160000),
    });
    return [...mp4, webm('vp09.00.41.08', 'vp9'), webm('vp8', 'vp8')];
  }

  function parse(size, fps) {
    const dims = Sizes[size || '720x540'];
    const rate = fps === undefined ? 30 : Number(fps);
    if (!dims) throw new Error(`no video size ${size}: 720x540 or 1440x1080`);
    if (!Rates.includes(rate)) throw new Error(`no frame rate ${fps}: 30 or 60`);
    return [dims[0], dims[1], rate];
  }

  async function supported(config, Kind) {
    try {
      const answer = await Kind.isConfigSupported(config);
      return answer && answer.supported === true;
    } catch (e) {
      return false;
    }
  }

  // WebKitGTK (and WPE), WebKit on Linux: 2.50's web process ends, taking the page and all
  // it holds with it, when VideoEncoder.isConfigSupported is called. Nothing on the page can
  // catch that, so such an engine is not asked.
  const askingEndsThePage = () =>
    /AppleWebKit/.test(navigator.userAgent) && !/Chrome|Chromium|Edg|OPR/.test(navigator.userAgent) &&
    /Linux/.test(navigator.platform) && !/Android/.test(navigator.userAgent);

  // The first plan whose encoders this browser has, or why there is none.
  async function choose(width, height, fps) {
    if (typeof VideoEncoder === 'undefined' || typeof AudioEncoder === 'undefined' ||
        typeof VideoFrame === 'undefined' || typeof Worker === 'undefined') {
      return { ok: false, reason: 'this browser cannot encode video (it has no WebCodecs encoders)' };
    }
    if (askingEndsThePage()) {
      return { ok: false, reason: 'this browser cannot encode video (WebKit on Linux ends the page when its encoders are asked for)' };
    }
    let videoOnly = false;
    for (const plan of plans(width, height, fps)) {
      const video = await supported(plan.video, VideoEncoder);
      videoOnly = videoOnly || video;
      if (video && (await supported(plan.audio, AudioEncoder))) {
        return { ok: true, plan };
      }
    }
    return {
      ok: false,
      reason: videoOnly
        ? 'this browser cannot encode the sound of a video (neither AAC nor Opus)'
        : `this browser cannot encode a ${width}x${height} video (neither H.264, VP9 nor VP8)`,
    };
  }

  async function videoSupport(options = {}) {
    let dims;
    try {
      dims = parse(options.size, options.fps);
    } catch (e) {
      return { ok: false, reason: e.message };
    }
    const chosen = await choose(...dims);
    return chosen.ok ? { ok: true, type: chosen.plan.type, extension: chosen.plan.extension } : chosen;
  }

  async function unpack(base64) {
    const binary = atob(base64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  let wasm = null; // unpacked once, copied for each run

  // The run's image with the resource table of EXE's image in it.
  async function runImage(exe) {
    const p = TovraVideoPayload;
    if (!(exe instanceof Uint8Array) || exe.length <= p.pageImageSize ||
        exe[0] !== 0 || exe[1] !== 0x61 || exe[2] !== 0x73 || exe[3] !== 0x6d) {
      throw new Error('the program file is not the page\'s program with its block behind it');
    }
    if (!wasm) wasm = await unpack(p.wasm);
    const image = wasm.slice();
    image.set(exe.subarray(p.pageTableAt, p.pageTableAt + p.tableBytes), p.runTableAt);
    return image;
  }

  async function makeInvitationVideo(options = {}) {
    const [width, height, fps] = parse(options.size, options.fps);
    const hold = options.hold === undefined ? 5 : Number(options.hold);
    if (!(hold >= 0 && hold <= 3600)) throw new Error(`no hold of ${options.hold} s: 0 to 3600`);
    const { exe, mod, onProgress, signal } = options;
    if (!(mod instanceof Uint8Array) || mod.length === 0) throw new Error('no music module given');
    if (signal && signal.aborted) throw new Error('cancelled');
    const chosen = await choose(width, height, fps);
    if (!chosen.ok) throw new Error(chosen.reason);
    const image = await runImage(exe);
    if (signal && signal.aborted) throw new Error('cancelled');

    const url = URL.createObjectURL(new Blob([TovraVideoPayload.worker], { type: 'text/javascript' }));
    const worker = new Worker(url);
    const started = performance.now();
    return new Promise((resolve, reject) => {
      let finished = false;
      const end = (error, value) => {
        if (finished) return;
        finished = true;
        clearInterval(watchdog);
        worker.terminate(); // its memory, its encoders and the half-made file go with it
        URL.revokeObjectURL(url);
        if (signal) signal.removeEventListener('abort', cancel);
        if (error) reject(error);
        else resolve(value);
      };
      const cancel = () => end(new Error('cancelled'));
      // A Worker that has gone quiet (its program lost, say) is given up rather than waited
      // for: it tells its progress several times a second while it makes frames.
      let heard = performance.now();
      const watchdog = setInterval(() => {
        if (performance.now() - heard > QuietLimitMs) {
          end(new Error(`the video maker stopped answering (nothing for ${QuietLimitMs / 1000} s)`));
        }
      }, 1000);
      if (signal) signal.addEventListener('abort', cancel);
      worker.onerror = (event) => {
        event.preventDefault();
        end(new Error(`the video maker failed: ${event.message || 'an error in its worker'}`));
      };
      worker.onmessage = (event) => {
        heard = performance.now();
        const m = event.data;
        if (m.kind === 'progress' && onProgress && m.total > 0) {
          const share = Math.min(1, m.frames / m.total);
          const spent = (performance.now() - started) / 1000;
          const secondsLeft = share > 0.02 ? (spent * (1 - share)) / share : null;
          try {
            onProgress({ done: m.frames, total: m.total, share, secondsLeft });
          } catch (e) {
            console.error(e);
          }
        } else if (m.kind === 'done') {
          end(null, { blob: new Blob([m.buffer], { type: m.type }), type: m.type, extension: chosen.plan.extension });
        } else if (m.kind === 'failed') {
          end(new Error(m.reason));
        }
      };
      worker.postMessage({
        kind: 'start', wasm: image, exe, mod, width, height, fps: [fps, 1],
        holdMicros: Math.round(hold * 1e6), plan: chosen.plan,
      }, [image.buffer]);
    });
  }

  return { videoSupport, makeInvitationVideo };
})();
