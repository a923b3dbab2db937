'use strict';
// The music as numbers: 16-bit PCM WAV files, and lining up what the page played with them.
const fs = require('node:fs');

// A 16-bit PCM WAV: { rate, channels, samples: Int16Array, interleaved }.
function readWav(file) {
  const b = fs.readFileSync(file);
  if (b.length < 12 || b.toString('latin1', 0, 4) !== 'RIFF' || b.toString('latin1', 8, 12) !== 'WAVE')
    throw new Error(`${file}: not a WAV file`);
  let pos = 12;
  let format = null;
  while (pos + 8 <= b.length) {
    const id = b.toString('latin1', pos, pos + 4);
    const size = b.readUInt32LE(pos + 4);
    if (id === 'fmt ') {
      format = {
        tag: b.readUInt16LE(pos + 8),
        channels: b.readUInt16LE(pos + 10),
        rate: b.readUInt32LE(pos + 12),
        bits: b.readUInt16LE(pos + 22),
      };
    } else if (id === 'data') {
      if (!format || format.tag !== 1 || format.bits !== 16) throw new Error(`${file}: not 16-bit PCM`);
      const end = Math.min(b.length, pos + 8 + size);
      const samples = new Int16Array((end - pos - 8) >> 1);
      for (let i = 0; i < samples.length; i++) samples[i] = b.readInt16LE(pos + 8 + 2 * i);
      return { rate: format.rate, channels: format.channels, samples };
    }
    pos += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

// Writes interleaved float SAMPLES (-1..1) as a 16-bit PCM WAV, for listening to a failure.
function writeWav(file, samples, rate, channels) {
  const data = Buffer.alloc(samples.length * 2);
  for (let i = 0; i < samples.length; i++)
    data.writeInt16LE(Math.max(-32768, Math.min(32767, Math.round(samples[i] * 32768))), 2 * i);
  const head = Buffer.alloc(44);
  head.write('RIFF', 0, 'latin1');
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVEfmt ', 8, 'latin1');
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(channels, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * channels * 2, 28);
  head.writeUInt16LE(channels * 2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36, 'latin1');
  head.writeUInt32LE(data.length, 40);
  fs.writeFileSync(file, Buffer.concat([head, data]));
}

// The first frame of interleaved SAMPLES (CHANNELS a frame) with a sample other than zero, or -1.
function firstSound(samples, channels) {
  for (let i = 0; i < samples.length; i++) if (samples[i] !== 0) return Math.floor(i / channels);
  return -1;
}

// Compares COUNT frames of the played float samples (stereo, interleaved) from frame PLAYED
// with the WAV's int16 samples from frame REFERENCE, each s / 32768 as the page plays it.
// Returns { matched, count, mismatches: the first few differing frames }.
function compareFrames(played, playedStart, wav, referenceStart, count) {
  const channels = wav.channels;
  let matched = 0;
  const mismatches = [];
  for (let f = 0; f < count; f++) {
    let same = true;
    for (let c = 0; c < 2; c++) {
      const p = 2 * (playedStart + f) + c;
      const r = (referenceStart + f) * channels + Math.min(c, channels - 1);
      if (p >= played.length || r >= wav.samples.length || played[p] !== Math.fround(wav.samples[r] / 32768))
        same = false;
    }
    if (same) matched++;
    else if (mismatches.length < 8) mismatches.push(f);
  }
  return { matched, count, mismatches };
}

// The offset within +-WINDOW frames of PLAYED (first sound at frame GUESS) that lines up
// best with the WAV from its frame REFERENCE over PROBE frames: the frame where it starts.
function bestStart(played, guess, wav, reference, window, probe) {
  let best = { start: guess, matched: -1 };
  for (let d = -window; d <= window; d++) {
    const start = guess + d;
    if (start < 0) continue;
    const { matched } = compareFrames(played, start, wav, reference, probe);
    if (matched > best.matched) best = { start, matched };
    if (matched === probe) break;
  }
  return best.start;
}

module.exports = { readWav, writeWav, firstSound, compareFrames, bestStart };
