// Writes the one self-contained page: the shell with the compiled program's glue inline and
// the payloads embedded (gzip, base64): the program's own file (the WebAssembly image with the resource
// block behind it, as on DOS), the music module, the favicon and the worklet's source.
//
// node assemble.js SHELL GLUE_JS IMAGE EXE MODULE FAVICON WORKLET MIX_JS MIX_WASM TITLE OUT
//
// The worklet's source is the music mixer's glue (MIX_JS) followed by WORKLET; the page runs
// the glue too, for the start's verdict. The mixer's WebAssembly (MIX_WASM) is one more
// payload, handed to the worklet by the page.
'use strict';
const fs = require('fs');
const { packed, escapeHtml, inlineScript, fillShell } = require('./page_parts.js');

const [shell, glue, image, exe, mod, favicon, worklet, mixGlue, mixWasm, title, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: assemble.js SHELL GLUE_JS IMAGE EXE MODULE FAVICON WORKLET MIX_JS MIX_WASM TITLE OUT');
  process.exit(64);
}

const imageSize = fs.statSync(image).size;
const exeBytes = fs.readFileSync(exe);
// The appender fixed the offsets table inside the image, so only the size and the magic
// number can be compared.
if (exeBytes.length <= imageSize || !exeBytes.subarray(0, 4).equals(Buffer.from('\0asm', 'latin1'))) {
  console.error(`assemble.js: ${exe} is no WebAssembly image ${image} with a block behind it`);
  process.exit(1);
}
const values = {
  '@TITLE@': escapeHtml(title),
  '@FAVICON@': fs.readFileSync(favicon).toString('base64'),
  '@IMAGE_SIZE@': String(imageSize),
  '@EXE@': packed(exeBytes),
  '@MOD@': packed(fs.readFileSync(mod)),
  '@MIX_GLUE@': inlineScript(JSON.stringify(fs.readFileSync(mixGlue, 'utf8'))),
  '@WORKLET@': inlineScript(JSON.stringify(fs.readFileSync(worklet, 'utf8'))),
  '@MIX@': packed(fs.readFileSync(mixWasm)),
  '@SCRIPT@': inlineScript(fs.readFileSync(glue, 'utf8')),
};
const page = fillShell('assemble.js', shell, values);
fs.writeFileSync(out, page);
console.log(`${out}: ${page.length} bytes`);
