'use strict';
// The videos made in a page held to the capture tool's --video, --frames and --wav of the
// same size, frame rate and hold: ffprobe's reading of their streams, the pictures at the
// show's moments against the capture tool's PNG frames, the music against its WAV.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { nativeBuild, outputDir } = require('./reference');
const { readPng } = require('./png');
const { readWav } = require('./audio');

const SIZE = '720x540';
const [WIDTH, HEIGHT] = [720, 540];
const FPS = 30;
const HOLD = 5;
const FIRST_REFRESH = 14368000 / 1007; // microseconds of the first refresh, the videos' start

function ffprobe(file) {
  const json = execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_streams', '-show_format', '-of', 'json', file]);
  const probe = JSON.parse(json);
  const video = probe.streams.find((s) => s.codec_type === 'video');
  const audio = probe.streams.find((s) => s.codec_type === 'audio');
  return { probe, video, audio, duration: Number(probe.format.duration), frames: Number(video && video.nb_read_frames) };
}

// Frame K of FILE (counted from 0 in decoding order) as RGB, with the capture tool's colours
// read back: BT.709 in the limited range.
function videoFrame(file, k, width, height) {
  return execFileSync('ffmpeg', [
    '-v', 'error', '-i', file, '-vf',
    `select=eq(n\\,${k}),scale=in_color_matrix=bt709:in_range=tv:out_range=pc:flags=accurate_rnd+full_chroma_int`,
    '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-',
  ], { maxBuffer: width * height * 4 });
}

// Of RGB against RGBA (the PNG as decoded), over the colour channels.
function psnr(rgb, rgba) {
  assert.equal(rgb.length / 3, rgba.length / 4, 'frames of different sizes');
  let sum = 0;
  for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
    sum += (rgb[i] - rgba[j]) ** 2 + (rgb[i + 1] - rgba[j + 1]) ** 2 + (rgb[i + 2] - rgba[j + 2]) ** 2;
  }
  return sum === 0 ? Infinity : 10 * Math.log10((255 * 255 * rgb.length) / sum);
}

// The music of FILE as mono floats at RATE Hz (ffmpeg's resampler).
function videoMusic(file, rate) {
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-vn', '-ac', '1', '-ar', String(rate), '-f', 'f32le', '-'], {
    maxBuffer: 1 << 28,
  });
  return new Float32Array(raw.buffer, raw.byteOffset, raw.length / 4);
}

// The best correlation of A's first COUNT samples from START against B, shifted by up to
// SLACK samples either way.
function bestCorrelation(a, aStart, b, count, slack) {
  let best = { r: -1, shift: 0 };
  for (let shift = -slack; shift <= slack; shift++) {
    let ab = 0, aa = 0, bb = 0;
    for (let i = 0; i < count; i++) {
      const x = a[aStart + i];
      const y = b[aStart + shift + i] || 0;
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    const r = ab / Math.sqrt(aa * bb || 1);
    if (r > best.r) best = { r, shift };
  }
  return best;
}

// The capture tool's recordings of the show with the same size, rate and hold, and the
// moments the pictures are compared at, found in its trace. The tool runs in CWD, where it
// finds the tovrainv.exe and tovra.mod it plays (a made invitation's directory, say); NAME
// tells the recordings of different invitations apart.
const references = new Map(); // name and hold -> the recordings
function captureReference(hold, { cwd = nativeBuild, name = 'own' } = {}) {
  const key = `${name} ${hold}`;
  if (references.has(key)) return references.get(key);
  const dir = outputDir(`video-reference-${name}-hold-${hold}`);
  const args = ['--trace', path.join(dir, 'trace.txt'), '--frames', path.join(dir, 'frames'), '--wav', path.join(dir, 'music.wav'),
    '--video', path.join(dir, 'show.webm'), '--size', SIZE, '--fps', String(FPS), '--hold', String(hold)];
  execFileSync(path.join(nativeBuild, 'tovrainv-capture'), args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
  const events = fs.readFileSync(path.join(dir, 'trace.txt'), 'utf8').split('\n').filter(Boolean).map((line) => {
    const [time, name, ...rest] = line.split(' ');
    return { time: Number(time), name, rest: rest.join(' ') };
  });
  const frameAt = (t) => Math.floor(((t - FIRST_REFRESH) * FPS) / 1e6);
  const keys = events.filter((e) => e.name === 'key');
  const waits = events.filter((e) => e.name === 'wait');
  const zoomEnds = waits.filter((e) => e.rest === '10'); // each title sprite's zoom ends with a 10 ms wait
  const revealStill = waits.find((e) => e.rest === '2500'); // the picture stands still after its reveal
  const frames = fs.readdirSync(path.join(dir, 'frames')).filter((f) => /^\d{6}\.png$/.test(f)).length;
  const moments = {
    dialogue: frameAt(keys[1].time), // the mixing rates, before 5 is pressed
    'title at its largest step': frameAt(zoomEnds[1].time),
    reveal: frameAt(revealStill.time + 1250000),
    'page 1': frameAt(keys[2].time - (hold * 1e6) / 2), // halfway through its hold
    'closing line': frames - 1,
  };
  const reference = { dir, moments, video: path.join(dir, 'show.webm'), wav: path.join(dir, 'music.wav'), frame: (k) => path.join(dir, 'frames', `${String(k + 1).padStart(6, '0')}.png`) };
  references.set(key, reference);
  return reference;
}

function checkStreams(made, ref, { width = WIDTH, height = HEIGHT, fps = FPS } = {}) {
  const got = ffprobe(made);
  assert.ok(got.video, 'the video has a picture stream');
  assert.ok(got.audio, 'the video has a sound stream');
  assert.ok(['h264', 'vp9', 'vp8'].includes(got.video.codec_name), got.video.codec_name);
  assert.ok(['aac', 'opus'].includes(got.audio.codec_name), got.audio.codec_name);
  assert.equal(got.video.width, width);
  assert.equal(got.video.height, height);
  assert.equal(got.video.r_frame_rate, `${fps}/1`);
  assert.equal(Number(got.audio.sample_rate), 48000);
  assert.equal(got.audio.channels, 2);
  if (ref) {
    const want = ffprobe(ref);
    assert.equal(got.frames, want.frames, 'as many frames as the capture tool\'s video');
    assert.ok(Math.abs(got.duration - want.duration) <= 1 / fps, `${got.duration} s against the capture tool's ${want.duration} s`);
  }
  return got;
}

function checkPictures(made, ref, dir) {
  const results = {};
  for (const [moment, k] of Object.entries(ref.moments)) {
    const want = readPng(ref.frame(k));
    const got = videoFrame(made, k, want.width, want.height);
    const db = psnr(got, want.rgba);
    results[moment] = db;
    if (db < 35) fs.writeFileSync(path.join(dir, `${moment.replace(/ /g, '-')}-frame-${k}.rgb`), got);
    assert.ok(db >= 35, `${moment} (frame ${k}): ${db.toFixed(2)} dB against the capture tool's frame`);
  }
  return results;
}

function checkMusic(made, ref) {
  const wav = readWav(ref.wav);
  const mono = new Float32Array(wav.samples.length / wav.channels);
  for (let i = 0; i < mono.length; i++) mono[i] = (wav.samples[2 * i] + wav.samples[2 * i + 1]) / 65536;
  const heard = videoMusic(made, wav.rate);
  // The WAV starts with the music; in the video it starts where the music started.
  const trace = fs.readFileSync(path.join(ref.dir, 'trace.txt'), 'utf8');
  const load = Number(/^(\d+) music load/m.exec(trace)[1]);
  const at = Math.round(((load - FIRST_REFRESH) * wav.rate) / 1e6);
  const shifted = new Float32Array(at + mono.length);
  shifted.set(mono, at);
  const count = 10 * wav.rate;
  const { r, shift } = bestCorrelation(shifted, at, heard, count, Math.round(wav.rate / 100));
  assert.ok(r >= 0.99, `the first 10 s of music correlate ${r.toFixed(4)} with the capture tool's WAV (at ${shift} samples)`);
  return { r, shift };
}

module.exports = {
  SIZE, WIDTH, HEIGHT, FPS, HOLD, ffprobe, captureReference, checkStreams, checkPictures, checkMusic,
};
