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
  let gap = null;
  const tap = await page.evaluate(() => ({ jumps: window.__tovraTap.jumps, unfed: window.__tovraTap.unfed }));
  if (result.matched !== count) {
    gap = { ...describeGap(played, start, wav, wavFirst, count, result.mismatches[0]), ...tap, tapStart: from + start };
  }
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
    gap,
    tap,
  };
}

// What lies at the first differing frame FIRST of the page's music PLAYED (lined up at START
// with the WAV's frame WAV_FIRST): { silence: frames of exact silence from there, after:
// 'late' when the music goes on after them where it had stopped (it paused), 'in place'
// when it goes on where it would be had it played (a dropout), 'skipped' when further on
// (by SKIPPED frames: a catch-up), 'neither' }.
function describeGap(played, start, wav, wavFirst, count, first) {
  let silence = 0;
  while (2 * (start + first + silence) + 1 < played.length &&
    played[2 * (start + first + silence)] === 0 && played[2 * (start + first + silence) + 1] === 0) silence++;
  const probe = Math.min(2048, count - first - silence);
  const goesOnFrom = (wavFrame) =>
    probe > 0 && compareFrames(played, start + first + silence, wav, wavFrame, probe).matched === probe;
  let after = 'neither';
  let skipped = 0;
  if (silence > 0 && goesOnFrom(wavFirst + first)) after = 'late';
  else if (silence > 0 && goesOnFrom(wavFirst + first + silence)) after = 'in place';
  else if (probe > 0) {
    // Gone on somewhere else: where in the recording's first ten seconds, if anywhere.
    const resumed = start + first + silence;
    const short = Math.min(probe, 512);
    for (let w = wavFirst; w < wavFirst + 10 * wav.rate; w++) {
      if (compareFrames(played, resumed, wav, w, short).matched === short) {
        after = 'skipped';
        skipped = w - (wavFirst + first + silence);
        break;
      }
    }
  }
  return { at: first, silence, after, skipped };
}

// One line about GAP (compareMusic's result.gap) for an assertion's message.
function describeMusicGap(gap) {
  if (!gap) return '';
  const what = gap.silence === 0
    ? `the first difference at frame ${gap.at} is no silence`
    : `${gap.silence} frames of silence at frame ${gap.at} of the music (the tap's ${gap.tapStart + gap.at}), ` +
      (gap.after === 'late' ? 'after which the music goes on late: it paused'
        : gap.after === 'in place' ? 'after which the music goes on in its place: a dropout'
          : gap.after === 'skipped' ? `after which the music goes on ${gap.skipped} frames further on: it skipped ahead`
            : 'after which the music is not the recording\'s');
  return `${what}; quanta the tap missed: ${JSON.stringify(gap.jumps)}; its input unfed from: ${JSON.stringify(gap.unfed)}`;
}

module.exports = { compareMusic, describeMusicGap };
