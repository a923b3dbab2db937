'use strict';
// What reached the page's audio destination, looked at as a listener would: gaps of silence,
// levels in dBFS, where in the headless recording a stretch of it plays.

// The tap's frames FIRST.. (COUNT at most) from the page: { left, right } as Float32Arrays.
async function readTap(page, first, count) {
  const encoded = await page.evaluate(([f, n]) => window.__tovraTap.export(f, n), [first, count]);
  const bytes = Buffer.from(encoded, 'base64');
  const stereo = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  const frames = stereo.length / 2;
  const left = new Float32Array(frames);
  const right = new Float32Array(frames);
  for (let i = 0; i < frames; i++) {
    left[i] = stereo[2 * i];
    right[i] = stereo[2 * i + 1];
  }
  return { left, right, frames };
}

// The runs of at least MIN_FRAMES frames of exact silence in SOUND between frames FROM and TO:
// [{ at, frames }].
function silentRuns(sound, from, to, minFrames) {
  const runs = [];
  let start = -1;
  const end = Math.min(to, sound.frames);
  for (let i = from; i <= end; i++) {
    const silent = i < end && sound.left[i] === 0 && sound.right[i] === 0;
    if (silent && start < 0) start = i;
    if (!silent && start >= 0) {
      if (i - start >= minFrames) runs.push({ at: start, frames: i - start });
      start = -1;
    }
  }
  return runs;
}

// The root-mean-square level of COUNT frames of SOUND from FROM, in dBFS (-Infinity for silence).
function levelDb(sound, from, count) {
  let sum = 0;
  let n = 0;
  for (let i = Math.max(0, from); i < Math.min(sound.frames, from + count); i++) {
    sum += sound.left[i] * sound.left[i] + sound.right[i] * sound.right[i];
    n += 2;
  }
  return n ? 10 * Math.log10(sum / n) : -Infinity;
}

// The last frame of SOUND with a sample other than zero, or -1.
function lastSound(sound) {
  for (let i = sound.frames - 1; i >= 0; i--) if (sound.left[i] !== 0 || sound.right[i] !== 0) return i;
  return -1;
}

// The first frame of SOUND from FROM with a sample other than zero, or -1.
function firstSoundFrom(sound, from) {
  for (let i = from; i < sound.frames; i++) if (sound.left[i] !== 0 || sound.right[i] !== 0) return i;
  return -1;
}

// The frame of the WAV (16-bit, stereo) from which COUNT frames of SOUND from frame AT play
// sample for sample, searched from WAV frame LOW to HIGH; -1 when none does.
function findInWav(sound, at, count, wav, low, high) {
  const s = wav.samples;
  const first = Math.max(0, low);
  const last = Math.min(high, s.length / 2 - count);
  const l0 = sound.left[at];
  const r0 = sound.right[at];
  for (let w = first; w <= last; w++) {
    if (Math.fround(s[2 * w] / 32768) !== l0 || Math.fround(s[2 * w + 1] / 32768) !== r0) continue;
    let same = true;
    for (let i = 1; i < count && same; i++) {
      same = Math.fround(s[2 * (w + i)] / 32768) === sound.left[at + i] &&
        Math.fround(s[2 * (w + i) + 1] / 32768) === sound.right[at + i];
    }
    if (same) return w;
  }
  return -1;
}

// As findInWav, but a frame plays "the same" within TOLERANCE (in -1..1 units) and SHARE of
// the COUNT frames must: for music that may have been sought to, which lands within a few
// samples' worth of the mix that never stopped. The best such frame, or -1.
function findNearInWav(sound, at, count, wav, low, high, { tolerance = 0.01, share = 0.95 } = {}) {
  const s = wav.samples;
  const first = Math.max(0, low);
  const last = Math.min(high, s.length / 2 - count);
  const allowed = Math.floor(count * (1 - share));
  let best = -1;
  let bestMisses = allowed + 1;
  for (let w = first; w <= last; w++) {
    let misses = 0;
    for (let i = 0; i < count && misses < bestMisses; i++) {
      if (Math.abs(s[2 * (w + i)] / 32768 - sound.left[at + i]) > tolerance ||
        Math.abs(s[2 * (w + i) + 1] / 32768 - sound.right[at + i]) > tolerance) misses++;
    }
    if (misses < bestMisses) {
      best = w;
      bestMisses = misses;
    }
  }
  return best;
}

// Runs in the page before its scripts: its clocks (performance.now, Date.now and the times
// animation frames are given) run FACTOR times as fast as the real ones.
function skewScript(factor) {
  const nowOf = performance.now.bind(performance);
  const start = nowOf();
  const skewed = (t) => start + (t - start) * factor;
  performance.now = () => skewed(nowOf());
  const dateNow = Date.now;
  const dateStart = dateNow();
  Date.now = () => Math.round(dateStart + (dateNow() - dateStart) * factor);
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((t) => callback(skewed(t)));
}

module.exports = { readTap, silentRuns, levelDb, lastSound, firstSoundFrom, findInWav, findNearInWav, skewScript };
