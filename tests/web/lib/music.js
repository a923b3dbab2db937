'use strict';
// What reached a page's audio destination (recorded by lib/browser.js's audio tap) held to
// the headless WAV of the same keys: the first seconds of sound, lined up at their first
// sample, must be equal sample for sample.
const path = require('node:path');
const { readWav, writeWav, firstSound, compareFrames, bestStart } = require('./audio');

const ALIGN_WINDOW = 2048; // frames either side of the first sound
const ALIGN_PROBE = 4096; // frames compared to find the start

// Waits (up to TIMEOUT ms) until SECONDS of sound have reached the destination of PAGE and
// compares them with the WAV file WAV_FILE. Resolves to { matched, count, first, start,
// rate, wavRate, mismatches: lines about the first differing frames, file: the page's
// music written to DIR when anything differs }; rejects when not enough sound arrives.
async function compareMusic(page, wavFile, { seconds = 5, timeout = 20000, dir }) {
  const wav = readWav(wavFile);
  const rate = await page.evaluate(() => window.__tovraTap && window.__tovraTap.rate);
  const count = seconds * wav.rate;
  const wavFirst = firstSound(wav.samples, wav.channels);
  if (wavFirst < 0) throw new Error('the recording is silent');
  if (wav.samples.length / wav.channels < wavFirst + count) throw new Error('the recording is too short');
  const heard = await page
    .waitForFunction(
      (n) => {
        const tap = window.__tovraTap;
        const first = tap.firstSound();
        return first >= 0 && tap.frames >= first + n ? { first } : false;
      },
      count + ALIGN_WINDOW,
      { timeout, polling: 250 },
    )
    .catch(async () => {
      const tap = await page.evaluate(() => {
        const t = window.__tovraTap;
        return t && { rate: t.rate, connections: t.connections, frames: t.frames, first: t.firstSound(), errors: t.errors };
      });
      const late = tap && tap.connections === 0 ? ' (nothing was connected to the destination after the tap was put in)' : '';
      throw new Error(`not ${seconds} s of sound reached the destination: ${JSON.stringify(tap)}${late}`);
    });
  const first = (await heard.jsonValue()).first;
  const from = Math.max(0, first - ALIGN_WINDOW);
  const encoded = await page.evaluate(([f, n]) => window.__tovraTap.export(f, n), [from, count + 2 * ALIGN_WINDOW]);
  const bytes = Buffer.from(encoded, 'base64');
  const played = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  const start = bestStart(played, first - from, wav, wavFirst, ALIGN_WINDOW, ALIGN_PROBE);
  const result = compareFrames(played, start, wav, wavFirst, count);
  const show = (f) => {
    const p = 2 * (start + f);
    const r = 2 * (wavFirst + f);
    return `frame ${f}: page ${played[p]} ${played[p + 1]}, recording ${wav.samples[r] / 32768} ${wav.samples[r + 1] / 32768}`;
  };
  let file = null;
  if (result.matched !== count && dir) {
    file = path.join(dir, 'music-page.wav');
    writeWav(file, played.subarray(2 * start, 2 * (start + count)), wav.rate, 2);
  }
  return {
    matched: result.matched,
    count,
    first,
    start: from + start,
    rate,
    wavRate: wav.rate,
    wavChannels: wav.channels,
    mismatches: result.mismatches.map(show),
    file,
  };
}

module.exports = { compareMusic };
