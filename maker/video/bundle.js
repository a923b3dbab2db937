// Writes the video maker's one script, for the maker page to carry inline: the Worker's
// source (the run's glue, the muxer bundled from npm by esbuild, worker.js), the run's
// WebAssembly (gzip, base64) and where the resource table lies in the page's image and in
// the run's, then video.js. Works offline, from maker/video/node_modules as its lock pins it.
//
// node bundle.js RUN_JS RUN_WASM PAGE_IMAGE OFFSETS_CPP OUT
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [runGlue, runWasm, pageImage, offsetsSource, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: bundle.js RUN_JS RUN_WASM PAGE_IMAGE OFFSETS_CPP OUT');
  process.exit(64);
}
const fail = (message) => {
  console.error(`bundle.js: ${message}`);
  process.exit(1);
};

let esbuild;
try {
  esbuild = require(path.join(__dirname, 'node_modules', 'esbuild'));
} catch (e) {
  fail(`${path.join(__dirname, 'node_modules')} has no esbuild: tools/install-deps.sh web installs it from the lock`);
}

// The table of resource positions as the program's source has it, before the build fixes
// it to where the block lies: six little-endian 32-bit numbers, found once in each image.
const source = fs.readFileSync(offsetsSource, 'utf8');
const match = /ResourceOffsets\[6\]\s*=\s*\{([^}]*)\}/.exec(source);
if (!match) fail(`${offsetsSource} has no table of six resource positions`);
const values = match[1].split(',').map((v) => Number(v.trim()));
if (values.length !== 6 || values.some((v) => !Number.isInteger(v))) fail(`${offsetsSource}: bad table`);
const table = Buffer.alloc(24);
values.forEach((v, i) => table.writeInt32LE(v, 4 * i));
const findTable = (bytes, name) => {
  const at = bytes.indexOf(table);
  if (at < 0 || bytes.indexOf(table, at + 1) >= 0) fail(`${name} holds the resource table ${at < 0 ? 'nowhere' : 'twice'}`);
  return at;
};
const page = fs.readFileSync(pageImage);
const run = fs.readFileSync(runWasm);

const muxer = esbuild.buildSync({
  entryPoints: [path.join(__dirname, 'muxer_entry.js')],
  bundle: true,
  format: 'iife',
  globalName: 'VideoMuxer',
  minify: true,
  legalComments: 'inline',
  target: 'es2020',
  write: false,
}).outputFiles[0].text;

const worker = [fs.readFileSync(runGlue, 'utf8'), muxer, fs.readFileSync(path.join(__dirname, 'worker.js'), 'utf8')].join('\n');
const payload = {
  worker,
  wasm: zlib.gzipSync(run, { level: 9 }).toString('base64'),
  pageImageSize: page.length,
  pageTableAt: findTable(page, pageImage),
  runTableAt: findTable(run, runWasm),
  tableBytes: table.length,
};
const script = `(() => {\nconst TovraVideoPayload = ${JSON.stringify(payload)};\n${fs.readFileSync(path.join(__dirname, 'video.js'), 'utf8')}\n})();\n`;
// Written whole under another name first, so that no half-written script is left.
fs.writeFileSync(`${out}.part`, script);
fs.renameSync(`${out}.part`, out);
console.log(`${out}: ${script.length} bytes`);
