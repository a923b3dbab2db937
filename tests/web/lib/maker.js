'use strict';
// The maker tests' side: a made invitation of our own (a source with its own title, pages,
// pictures and a module written here), the CLI run on it, and the maker page driven in
// Chromium: its files picked, its makes waited for, its saved page caught.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const crypto = require('node:crypto');
const { execFile } = require('node:child_process');
const { nativeBuild, webBuild } = require('./reference');
const { encodePng } = require('./png');

const makerFile = path.join(webBuild, 'tovrainv-maker.html');
const BLOCK_BYTES = 133854;

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// A W x H picture whose colour at (x, y) is COLOUR(x, y) = [r, g, b], as PNG bytes.
function picture(width, height, colour) {
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const [r, g, b] = colour(x, y);
      rgba.set([r, g, b, 255], (y * width + x) * 4);
    }
  }
  return encodePng({ width, height, rgba });
}

// A four-channel ProTracker module (M.K.) of one pattern: one sample, a square wave (or with
// WAVE 'sine', a sine wave, whose sound a lossy codec keeps close to its samples), played as
// a short rising figure on the four channels.
function trackerModule(title = 'maker test', { wave = 'square' } = {}) {
  const head = Buffer.alloc(1084);
  head.write(title.slice(0, 20), 0, 'latin1');
  const sampleBytes = 512;
  // Sample 1: its name, length in words, finetune 0, volume 64, no loop (length 1 word).
  head.write(wave, 20, 'latin1');
  head.writeUInt16BE(sampleBytes / 2, 42);
  head[45] = 64;
  head.writeUInt16BE(0, 46);
  head.writeUInt16BE(1, 48);
  for (let s = 1; s < 31; s++) head.writeUInt16BE(1, 20 + 30 * s + 28);
  head[950] = 1; // song length
  head[951] = 127;
  head.write('M.K.', 1080, 'latin1');
  const pattern = Buffer.alloc(1024);
  const periods = [428, 381, 339, 320, 285, 254, 226, 214];
  for (let row = 0; row < 64; row += 4) {
    for (let channel = 0; channel < 4; channel++) {
      const period = periods[(row / 4 + channel) % periods.length];
      const at = (row * 4 + channel) * 4;
      pattern[at] = period >> 8; // sample 1: its high bits are 0
      pattern[at + 1] = period & 0xff;
      pattern[at + 2] = 0x10;
    }
  }
  const sample = Buffer.alloc(sampleBytes);
  for (let i = 0; i < sampleBytes; i++) {
    sample[i] = wave === 'sine' ? Math.round(64 * Math.sin((2 * Math.PI * i) / 32)) & 0xff : (i >> 4) & 1 ? 0x40 : 0xc0;
  }
  return Buffer.concat([head, pattern, sample]);
}

// Our made invitation: its own title, pages, pictures and music; without FILES, only its own
// words (the pictures and the music stay ours).
function ownInvitation({ files = true } = {}) {
  const invitation = {
    source: [
      '# A party of the tests.',
      'title: HEY | OTTER | PARTY | 79',
      'picture: lantern.png',
      'reveal: harbour.png',
      'music: tune.mod',
      'page 1',
      'WELCOME ALL!',
      'NORD HARBOUR',
      'INVITES YOU TO',
      'THE LANTERN NIGHT',
      '',
      'SATURDAY 4 JUNE 2027',
      'AT THE OLD FERRY PIER.',
      '|  BRING A LANTERN.       |',
      'music, tea and cake',
      'no tickets: just come!',
      'page 2',
      'WHERE',
      '',
      'THE FERRY PIER',
      'NORD HARBOUR',
      'page 3',
      'WHEN',
      '',
      'FROM 20:00 TO LATE',
      'page 4',
      'BRING',
      'A LANTERN AND',
      'A FRIEND',
      'page 5',
      'MUSIC',
      'BY THE BAND',
      'page 6',
      'SEE YOU THERE!',
    ].join('\n') + '\n',
    files: {
      'lantern.png': picture(240, 300, (x, y) => [(x * 255) / 239, (y * 255) / 299, 128]),
      'harbour.png': picture(400, 250, (x, y) => [40, (x + y) % 256, (x * y) % 256]),
      'tune.mod': trackerModule(),
    },
    // The lines the made page 1 shows, as its reader gives them.
    page1: ['WELCOME ALL!', 'NORD HARBOUR', 'INVITES YOU TO', 'THE LANTERN NIGHT', 'SATURDAY 4 JUNE 2027',
      'AT THE OLD FERRY PIER.', 'BRING A LANTERN.', 'MUSIC, TEA AND CAKE', 'NO TICKETS: JUST COME!'],
  };
  if (!files) {
    invitation.source = invitation.source.replace(/^(picture|reveal|music): .*\n/gm, '');
    invitation.files = {};
  }
  return invitation;
}

// The invitation's files in a fresh temporary directory; resolves to its path.
function writeInvitation({ source, files = {} }, name = 'source.txt') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrainv-maker-'));
  fs.writeFileSync(path.join(dir, name), source);
  for (const [file, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, file), bytes);
  return { dir, source: path.join(dir, name), paths: [name, ...Object.keys(files)].map((f) => path.join(dir, f)) };
}

// Runs build/tovrainv-make SOURCE -o OUT; resolves to { code, stdout, stderr }.
function runMake(source, out) {
  return new Promise((resolve) => {
    execFile(path.join(nativeBuild, 'tovrainv-make'), [source, '-o', out], { timeout: 120000 },
      (error, stdout, stderr) => resolve({ code: error ? error.code : 0, stdout, stderr }));
  });
}

// The block behind a made tovrainv.exe and its module, as the CLI wrote them into DIR.
function madeBytes(dir) {
  const exe = fs.readFileSync(path.join(dir, 'tovrainv.exe'));
  return { block: exe.subarray(exe.length - BLOCK_BYTES), module: fs.readFileSync(path.join(dir, 'tovra.mod')) };
}

async function makerState(page) {
  return page.evaluate(() => ({ ...document.documentElement.dataset }));
}

// Waits for the maker's next make after AFTER makes: its state "made" or "faults".
async function awaitMake(page, after = 0, timeout = 60000) {
  try {
    await page.waitForFunction(
      (a) => {
        const d = document.documentElement.dataset;
        return (Number(d.makes) > a && (d.state === 'made' || d.state === 'faults')) || d.state === 'stop';
      },
      after,
      { timeout, polling: 50 },
    );
  } catch {
    throw new Error(`the maker never made anything: ${JSON.stringify(await makerState(page))}`);
  }
  const state = await makerState(page);
  if (state.state === 'stop') throw new Error(`the maker stopped: ${await page.locator('#status').textContent()}`);
  return state;
}

// Picks PATHS on "Open an invitation source" and waits for the make that follows.
async function openSource(page, paths) {
  const before = Number((await makerState(page)).makes || 0);
  await page.getByLabel('Open an invitation source').setInputFiles(paths);
  return awaitMake(page, before);
}

module.exports = {
  makerFile,
  BLOCK_BYTES,
  sha256,
  picture,
  trackerModule,
  ownInvitation,
  writeInvitation,
  runMake,
  madeBytes,
  makerState,
  awaitMake,
  openSource,
};
