'use strict';
// The video made in a page (tovrainv-video.js), held to the capture tool's --video, --frames
// and --wav of the same size, frame rate and hold: the same length, the same pictures within
// the codec's loss at the show's moments, the same music. In Chromium, and in Firefox ESR
// where its WebCodecs can encode (where it cannot, the maker must say so).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { launch, openShow } = require('./lib/browser');
const { openFirefoxShow } = require('./lib/bidi');
const { nativeBuild, webBuild, outputDir } = require('./lib/reference');
const { readPng } = require('./lib/png');
const { readWav } = require('./lib/audio');
const { writeVideoPage, makeVideoIn } = require('./lib/video');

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
// moments the pictures are compared at, found in its trace.
const references = new Map(); // hold -> the recordings
function captureReference(hold) {
  if (references.has(hold)) return references.get(hold);
  const dir = outputDir(`video-reference-hold-${hold}`);
  const args = ['--trace', path.join(dir, 'trace.txt'), '--frames', path.join(dir, 'frames'), '--wav', path.join(dir, 'music.wav'),
    '--video', path.join(dir, 'show.webm'), '--size', SIZE, '--fps', String(FPS), '--hold', String(hold)];
  execFileSync('./tovrainv-capture', args, { cwd: nativeBuild, stdio: ['ignore', 'ignore', 'pipe'] });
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
  references.set(hold, reference);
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

test('the video made in Chromium is the capture tool\'s show', { timeout: 600000 }, async (t) => {
  const ref = captureReference(HOLD);
  const dir = outputDir('video-chromium');
  const browser = await launch();
  t.after(() => browser.close());
  const { page, log } = await openShow(browser, `file://${writeVideoPage(dir)}`);

  await t.test('a video at 720x540 and 30 fps, each page held 5 s', async () => {
    const started = Date.now();
    const made = await makeVideoIn(page, { size: SIZE, fps: FPS, hold: HOLD }, path.join(dir, 'invitation.video'));
    assert.ok(made.ok, made.reason);
    const got = checkStreams(made.file, ref.video);
    // Faster than real time is measured in measure.js; here only that it finished, told.
    const progress = await page.evaluate(() => window.progress);
    assert.ok(progress.length >= 2, 'progress was told');
    assert.deepEqual(progress.map((p) => p.total), progress.map(() => got.frames), 'the progress counts to the video\'s frames');
    assert.ok(progress.every((p, i) => i === 0 || p.done >= progress[i - 1].done), 'the progress never goes back');
    assert.equal(progress.at(-1).share, 1);
    const pictures = checkPictures(made.file, ref, dir);
    const music = checkMusic(made.file, ref);
    t.diagnostic(`${made.type}, ${made.bytes} bytes in ${made.seconds.toFixed(1)} s (${((Date.now() - started) / 1000).toFixed(1)} s with the saving); ` +
      `PSNR ${Object.entries(pictures).map(([m, db]) => `${m} ${db.toFixed(1)}`).join(', ')}; music r=${music.r.toFixed(4)}`);
  });

  await t.test('1440x1080 at 60 fps', async () => {
    const made = await makeVideoIn(page, { size: '1440x1080', fps: 60, hold: 0 }, path.join(dir, 'large.video'));
    assert.ok(made.ok, made.reason);
    checkStreams(made.file, null, { width: 1440, height: 1080, fps: 60 });
  });

  await t.test('a cancelled run says so and saves nothing', async () => {
    let downloads = 0;
    page.on('download', () => downloads++);
    // Cancelled once the run has handed out its first frames.
    const result = await page.evaluate(async (hold) => {
      window.progress = [];
      const run = window.makeVideo({ hold });
      await new Promise((resolve) => {
        const look = () => (window.progress.some((p) => p.done > 0) ? resolve() : setTimeout(look, 20));
        look();
      });
      window.cancelVideo();
      return run;
    }, HOLD);
    assert.equal(result.ok, false);
    assert.match(result.reason, /cancelled/);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(downloads, 0);
  });

  await t.test('what cannot be made is refused with the reason', async () => {
    const cases = [
      [{ size: '640x480' }, /no video size 640x480/],
      [{ fps: 25 }, /no frame rate 25/],
      [{ hold: -1 }, /no hold of -1/],
      [{ exe: 'not a program' }, /not the page's program/],
      [{ mod: 'none' }, /no music module/],
    ];
    for (const [options, reason] of cases) {
      const result = await page.evaluate(async ([o]) => {
        const fixed = { ...o };
        if (fixed.exe) fixed.exe = new TextEncoder().encode(fixed.exe);
        if (fixed.mod) fixed.mod = new Uint8Array(0);
        try {
          await TovraVideo.makeInvitationVideo({ exe: new Uint8Array(8), mod: new Uint8Array(8), ...fixed });
          return 'made';
        } catch (e) {
          return e.message;
        }
      }, [options]);
      assert.match(result, reason, JSON.stringify(options));
    }
  });

  await t.test('a show that stops is told with the program\'s own message', async () => {
    // The module is read when the mixing rate is chosen; this one cannot be.
    const exe = fs.readFileSync(path.join(webBuild, 'tovrainv.exe'));
    const result = await page.evaluate(async ([p, m]) => {
      const bytes = (s) => Uint8Array.from(atob(s), (c) => c.charCodeAt(0));
      try {
        await TovraVideo.makeInvitationVideo({ exe: bytes(p), mod: bytes(m), hold: 0 });
        return 'made';
      } catch (e) {
        return e.message;
      }
    }, [exe.toString('base64'), Buffer.from('not a module').toString('base64')]);
    assert.equal(result, 'the show stopped with status 1: tovra.mod: the module cannot be opened or read');
  });

  assert.deepEqual(log.errors, []);
  // The Worker's script is read from a blob: URL, which is the page's own memory.
  assert.deepEqual(log.requests.filter((r) => !/^GET blob:/.test(r)), [], 'the page makes no request');
});

test('Firefox ESR makes the video where its WebCodecs can encode, or says it cannot', { timeout: 600000 }, async (t) => {
  const dir = outputDir('video-firefox');
  const file = writeVideoPage(dir);
  const firefox = await openFirefoxShow(`file://${file}`);
  t.after(() => firefox.close());
  const support = await firefox.page.evaluate(() => TovraVideo.videoSupport({ size: '720x540', fps: 30 }));
  if (!support.ok) {
    assert.match(support.reason, /cannot encode/);
    const made = await firefox.page.evaluate(() => window.makeVideo({ hold: 0 }));
    assert.equal(made.ok, false);
    assert.equal(made.reason, support.reason);
    t.diagnostic(`Firefox: ${support.reason}`);
    return;
  }
  // Without holds: Firefox encodes at about real time.
  const ref = captureReference(0);
  const made = await firefox.page.evaluate(() => window.makeVideo({ size: '720x540', fps: 30, hold: 0 }));
  assert.ok(made.ok, made.reason);
  const video = path.join(dir, `invitation.${made.extension}`);
  fs.writeFileSync(video, Buffer.from(await firefox.page.evaluate(() => window.videoBase64()), 'base64'));
  checkStreams(video, ref.video);
  const pictures = checkPictures(video, ref, dir);
  const music = checkMusic(video, ref);
  t.diagnostic(`Firefox: ${made.type}, ${made.bytes} bytes in ${made.seconds.toFixed(1)} s; ` +
    `PSNR ${Object.entries(pictures).map(([m, db]) => `${m} ${db.toFixed(1)}`).join(', ')}; music r=${music.r.toFixed(4)}`);
  assert.deepEqual((await firefox.log()).errors, []);
});
