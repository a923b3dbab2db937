// The video maker's Worker: the show on the virtual clock (TovraVideoModule, the program on
// the headless host's deterministic parts), each frame it hands out encoded with WebCodecs as
// it comes, the music encoded from the run's WAV once the run is over, both muxed into one
// file (VideoMuxer, the muxer bundled from npm). Nothing is kept when the run stops or fails.
//
// In:  {kind: 'start', wasm, exe, mod, width, height, fps: [num, den], holdMicros, plan}
//      (the page cancels by ending the Worker)
// Out: {kind: 'progress', frames, total}, {kind: 'done', buffer, type},
//      {kind: 'failed', reason}
'use strict';

const AudioRate = 48000; // what video players and sites expect, as the capture tool writes
const AudioChunkFrames = 4800;
const QueueHigh = 6; // frames waiting in the video encoder before the run lets it drain
const ProgressEveryMs = 200;

let stopReason = null; // set once: the run goes no further
const stop = (reason) => {
  if (stopReason === null) stopReason = String(reason);
};

// The frames as the run hands them out, encoded as they come.
class Frames {
  constructor(o, source) {
    this.fps = o.fps;
    this.keyEvery = Math.max(1, Math.round((2 * o.fps[0]) / o.fps[1])); // every two seconds
    this.last = null;
    this.handed = 0;
    this.total = 0;
    this.lastProgress = 0;
    this.chain = Promise.resolve();
    this.encoder = new VideoEncoder({
      output: (chunk, meta) => {
        const packet = VideoMuxer.EncodedPacket.fromEncodedChunk(chunk);
        this.chain = this.chain.then(() => source.add(packet, meta)).catch((e) => stop(`the muxer failed: ${e.message || e}`));
      },
      error: (e) => stop(`the video encoder failed: ${e.message || e}`),
    });
    this.encoder.configure(o.plan.video);
  }

  // Microseconds of frame K from the video's start.
  time(k) {
    return Math.round((k * 1e6 * this.fps[1]) / this.fps[0]);
  }

  frame(k, heap, at, width, height, same) {
    if (stopReason !== null) return 2;
    let frame;
    const timestamp = this.time(k);
    const duration = this.time(k + 1) - timestamp;
    if (same && this.last) {
      frame = new VideoFrame(this.last, { timestamp, duration });
    } else {
      if (this.last) this.last.close();
      const bytes = (width * height * 3) / 2;
      this.last = new VideoFrame(heap.subarray(at, at + bytes), {
        format: 'I420',
        codedWidth: width,
        codedHeight: height,
        timestamp,
        duration,
        // The capture tool's colours: BT.709 weights in the limited range, tagged as such.
        colorSpace: { primaries: 'bt709', transfer: 'bt709', matrix: 'bt709', fullRange: false },
      });
      frame = new VideoFrame(this.last, { timestamp, duration });
    }
    this.encoder.encode(frame, { keyFrame: k % this.keyEvery === 0 });
    frame.close();
    this.handed = k + 1;
    const now = performance.now();
    if (now - this.lastProgress >= ProgressEveryMs) {
      this.lastProgress = now;
      postMessage({ kind: 'progress', frames: this.handed, total: this.total });
    }
    return this.encoder.encodeQueueSize > QueueHigh ? 1 : 0;
  }

  // Resolves once the encoder has taken most of its queue (its dequeue events say so).
  async drain() {
    while (stopReason === null && this.encoder.encodeQueueSize > QueueHigh / 2) {
      await new Promise((resolve) => {
        this.encoder.addEventListener('dequeue', resolve, { once: true });
        setTimeout(resolve, 5); // a browser without dequeue events is looked at again
      });
    }
    return stopReason === null ? 0 : 2;
  }

  async finish() {
    if (this.last) this.last.close();
    this.last = null;
    await this.encoder.flush();
    this.encoder.close();
  }
}

// The run's WAV: the canonical 44-byte header of 16-bit stereo PCM, as the headless host
// writes it. Returns {rate, left, right} as floats.
function readWav(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < 44 || view.getUint32(0, false) !== 0x52494646 || view.getUint16(22, true) !== 2) {
    throw new Error('the run wrote no music it can read');
  }
  const rate = view.getUint32(24, true);
  const frames = Math.floor((bytes.length - 44) / 4);
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  for (let i = 0; i < frames; ++i) {
    left[i] = view.getInt16(44 + 4 * i, true) / 32768;
    right[i] = view.getInt16(46 + 4 * i, true) / 32768;
  }
  return { rate, left, right };
}

// SOURCE at FROM Hz as TO Hz: a windowed sinc (Lanczos, 16 zero crossings a side),
// low-passed at the lower of the two Nyquist frequencies. The output's position between
// input samples repeats every TO / gcd(FROM, TO) samples, so each of those phases' weights
// are worked out once.
function resample(source, from, to) {
  const taps = 16;
  const gcd = (a, b) => (b ? gcd(b, a % b) : a);
  const phases = to / gcd(from, to);
  const cut = Math.min(1, to / from);
  const reach = Math.ceil(taps / cut);
  const width = 2 * reach + 1;
  const sinc = (x) => (x === 0 ? 1 : Math.sin(Math.PI * x) / (Math.PI * x));
  const kernels = new Float32Array(phases * width);
  for (let p = 0; p < phases; ++p) {
    const fraction = ((p * from) % to) / to; // where output sample p lies past its input sample
    let sum = 0;
    for (let t = 0; t < width; ++t) {
      const x = (t - reach - fraction) * cut;
      const w = Math.abs(x) < taps ? sinc(x) * sinc(x / taps) : 0;
      kernels[p * width + t] = w;
      sum += w;
    }
    for (let t = 0; t < width; ++t) kernels[p * width + t] /= sum; // unity gain at DC
  }
  const out = new Float32Array(Math.floor((source.length * to) / from));
  for (let i = 0; i < out.length; ++i) {
    const first = Math.floor((i * from) / to) - reach;
    const k = (i % phases) * width;
    let acc = 0;
    for (let t = 0; t < width; ++t) {
      const j = first + t;
      if (j >= 0 && j < source.length) acc += source[j] * kernels[k + t];
    }
    out[i] = acc;
  }
  return out;
}

// The sound track: silence where no music plays, the music from its start, exactly as long
// as the picture.
async function encodeMusic(o, module, frames, source) {
  const seconds = (frames * o.fps[1]) / o.fps[0];
  const length = Math.round(seconds * AudioRate);
  const left = new Float32Array(length);
  const right = new Float32Array(length);
  let wav = null;
  try {
    wav = module.FS.readFile('/music.wav');
  } catch (e) {
    wav = null;
  }
  if (wav && wav.length > 44) {
    const music = readWav(wav);
    const at = Math.round((module._video_music_start() * AudioRate) / 1e6);
    const l = resample(music.left, music.rate, AudioRate);
    const r = resample(music.right, music.rate, AudioRate);
    for (let i = Math.max(0, -at); i < l.length && at + i < length; ++i) {
      left[at + i] = l[i];
      right[at + i] = r[i];
    }
  }
  let chain = Promise.resolve();
  const encoder = new AudioEncoder({
    output: (chunk, meta) => {
      const packet = VideoMuxer.EncodedPacket.fromEncodedChunk(chunk);
      chain = chain.then(() => source.add(packet, meta)).catch((e) => stop(`the muxer failed: ${e.message || e}`));
    },
    error: (e) => stop(`the audio encoder failed: ${e.message || e}`),
  });
  encoder.configure(o.plan.audio);
  for (let at = 0; at < length && stopReason === null; at += AudioChunkFrames) {
    const n = Math.min(AudioChunkFrames, length - at);
    const data = new Float32Array(2 * n);
    data.set(left.subarray(at, at + n), 0);
    data.set(right.subarray(at, at + n), n);
    const piece = new AudioData({
      format: 'f32-planar',
      sampleRate: AudioRate,
      numberOfFrames: n,
      numberOfChannels: 2,
      timestamp: Math.round((at * 1e6) / AudioRate),
      data,
    });
    encoder.encode(piece);
    piece.close();
    if (encoder.encodeQueueSize > 32) {
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  }
  await encoder.flush();
  encoder.close();
  return chain;
}

async function make(o) {
  const errors = [];
  let failedToStart;
  const notStarted = new Promise((resolve, reject) => {
    failedToStart = reject;
  });
  const module = await Promise.race([notStarted, TovraVideoModule({
    print() {},
    printErr(line) {
      errors.push(line);
    },
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(o.wasm, imports)
        .then((result) => receive(result.instance, result.module))
        .catch((e) => failedToStart(new Error(`the program does not start: ${e.message || e}`)));
      return {};
    },
  })]);
  module.FS.writeFile('/tovrainv.exe', o.exe);
  module.FS.writeFile('/tovra.mod', o.mod);
  module.FS.chdir('/');

  const format = o.plan.container === 'mp4'
    ? new VideoMuxer.Mp4OutputFormat({ fastStart: 'in-memory' })
    : new VideoMuxer.WebMOutputFormat();
  const output = new VideoMuxer.Output({ format, target: new VideoMuxer.BufferTarget() });
  const videoSource = new VideoMuxer.EncodedVideoPacketSource(o.plan.muxVideo);
  const audioSource = new VideoMuxer.EncodedAudioPacketSource(o.plan.muxAudio);
  output.addVideoTrack(videoSource, { frameRate: o.fps[0] / o.fps[1] });
  output.addAudioTrack(audioSource);
  await output.start();

  const run = (record) => module.ccall(
    'video_run', 'number', ['number', 'number', 'number', 'number', 'number', 'number'],
    [o.width, o.height, o.fps[0], o.fps[1], o.holdMicros, record], { async: true });
  // A first run without pictures counts the frames, so that the progress knows its end.
  let status = await run(0);
  const frames = new Frames(o, videoSource);
  frames.total = module._video_frame_count();
  self.TovraVideoWorker = {
    frame: (k, at, width, height, same) => frames.frame(k, module.HEAPU8, at, width, height, same),
    drain: () => frames.drain(),
  };
  if (status === 0) {
    postMessage({ kind: 'progress', frames: 0, total: frames.total });
    status = await run(1);
  }
  if (stopReason === null && status !== 0) {
    const said = errors.filter((line) => line.trim()).join(' ').trim();
    stop(`the show stopped with status ${status}${said ? `: ${said}` : ''}`);
  }
  if (stopReason !== null) {
    throw new Error(stopReason);
  }
  const total = module._video_frame_count();
  postMessage({ kind: 'progress', frames: total, total });
  await frames.finish();
  const music = encodeMusic(o, module, total, audioSource);
  await Promise.all([frames.chain, music.then((chain) => chain)]);
  if (stopReason !== null) {
    throw new Error(stopReason);
  }
  await output.finalize();
  return output.target.buffer;
}

self.onmessage = (event) => {
  const o = event.data;
  if (o.kind !== 'start') return;
  make(o).then(
    (buffer) => postMessage({ kind: 'done', buffer, type: o.plan.type }, [buffer]),
    (e) => postMessage({ kind: 'failed', reason: stopReason !== null ? stopReason : String(e && e.message ? e.message : e) }),
  );
};
