'use strict';
// The headless reference: what tovrainv-capture records for a key script (its trace, its
// frames and its WAV), and where the tests find the two builds and keep their output.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFile } = require('node:child_process');

const repoRoot = path.resolve(__dirname, '..', '..', '..');
// run.sh passes both builds; by hand they default to the repository's build/ and build-web/.
const nativeBuild = path.resolve(process.env.TOVRA_NATIVE_BUILD || path.join(repoRoot, 'build'));
const webBuild = path.resolve(process.env.TOVRA_WEB_BUILD || path.join(repoRoot, 'build-web'));
const pageFile = path.join(webBuild, 'tovrainv.html');
const outputRoot = path.join(webBuild, 'web-tests');

// A fresh, empty directory for what one test leaves behind (the pictures of a failure).
function outputDir(name) {
  const dir = path.join(outputRoot, name.replace(/[^A-Za-z0-9._-]+/g, '-'));
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// Recordings are big (a PNG of every refresh) and private to one run: they live in the
// system's temporary directory and go when the process ends.
const recordings = [];
process.on('exit', () => {
  for (const dir of recordings) fs.rmSync(dir, { recursive: true, force: true });
});

// Runs the capture tool for KEYS in the native build; resolves to { dir, trace, exit } with
// the trace parsed, frames in DIR/frames and, when WAV is set, DIR/music.wav. The frames are
// SIZE ('WxH', default the tool's 960x720), or with PRESCALE ('WxH') the picture at the
// whole pre-scale for a page of that many device pixels, as its canvas holds it. The tool
// runs in CWD, where it finds the tovrainv.exe and tovra.mod it plays (a made invitation's
// directory, say; the tool's offsets fit any program the native build's appender made).
function capture(name, keys, { frames = true, wav = false, size = null, prescale = null, cwd = nativeBuild } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `tovrainv-${name}-`));
  recordings.push(dir);
  const args = ['--keys', keys, '--trace', path.join(dir, 'trace.txt')];
  if (frames) args.push('--frames', path.join(dir, 'frames'));
  if (frames && size) args.push('--size', size);
  if (frames && prescale) args.push('--prescale', prescale);
  if (wav) args.push('--wav', path.join(dir, 'music.wav'));
  return new Promise((resolve, reject) => {
    execFile(
      path.join(nativeBuild, 'tovrainv-capture'),
      args,
      { cwd, maxBuffer: 1 << 20, timeout: 120000 },
      (error, stdout, stderr) => {
        if (error && typeof error.code !== 'number') {
          reject(new Error(`tovrainv-capture ${args.join(' ')}: ${error.message}\n${stderr}`));
          return;
        }
        const trace = parseTrace(fs.readFileSync(path.join(dir, 'trace.txt'), 'utf8'));
        resolve({ dir, trace, exit: error ? error.code : 0, stdout, stderr });
      },
    );
  });
}

// The events the tests need from a trace: refreshes, key reads, the end. Each key read and
// the end also tell where the text cursor stands when the screen is in text mode (the
// console writes whole lines, so it is at the start of the row after the last one), or null.
function parseTrace(text) {
  const refreshes = []; // { time, frame }
  const keys = []; // { time, code, frame: the last refresh before the read, cursor }
  let lastFrame = 0;
  let exit = null;
  let endTime = 0;
  let textMode = true; // the program starts on the text console
  let lines = 0;
  const cursor = () => (textMode ? { row: lines, column: 0 } : null);
  for (const line of text.split('\n')) {
    if (!line) continue;
    const [time, event, a] = line.split(' ');
    endTime = Number(time);
    if (event === 'refresh') {
      lastFrame = Number(a);
      refreshes.push({ time: endTime, frame: lastFrame });
    } else if (event === 'key') {
      keys.push({ time: endTime, code: Number(a), frame: lastFrame, cursor: cursor() });
    } else if (event === 'console-clear') {
      lines = 0;
    } else if (event === 'console-line') {
      lines++;
    } else if (event === 'mode') {
      textMode = a === '03h';
      lines = 0;
    } else if (event === 'exit') {
      exit = Number(a);
    }
  }
  return { refreshes, keys, lastFrame, lastCursor: cursor(), exit, endTime };
}

function framePath(reference, frame) {
  return path.join(reference.dir, 'frames', `${String(frame).padStart(6, '0')}.png`);
}

module.exports = {
  repoRoot,
  nativeBuild,
  webBuild,
  pageFile,
  outputDir,
  capture,
  parseTrace,
  framePath,
};
