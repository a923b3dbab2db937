// Writes the maker page: its shell with the maker's compiled glue inline and its payloads
// embedded: the maker's WebAssembly (gzip, base64), the invitation page it writes new pages
// from (as a JSON string), the video maker (tovrainv-video.js, a script of its own) and the
// icon.
//
// node assemble_maker.js SHELL GLUE_JS WASM INVITATION_PAGE VIDEO_JS FAVICON OUT
'use strict';
const fs = require('fs');
const path = require('path');
const { packed, inlineScript, fillShell } = require(path.join(__dirname, '../../hosts/web/page_parts.js'));

const [shell, glue, wasm, invitation, video, favicon, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: assemble_maker.js SHELL GLUE_JS WASM INVITATION_PAGE VIDEO_JS FAVICON OUT');
  process.exit(64);
}

// The maker replaces the payloads in this one line of the invitation page; a page without it
// could not be written anew.
const page = fs.readFileSync(invitation, 'utf8');
if (!/^var TovraFiles = \{ imageSize: \d+, exe: "[A-Za-z0-9+/=]+", mod: "[A-Za-z0-9+/=]+", /m.test(page)) {
  console.error(`assemble_maker.js: ${invitation} has no line of payloads the maker can replace`);
  process.exit(1);
}
// JSON strings inside inline scripts: nothing in them may end the script.
const values = {
  '@FAVICON@': fs.readFileSync(favicon).toString('base64'),
  '@MAKER_WASM@': packed(fs.readFileSync(wasm)),
  '@INVITATION_PAGE@': inlineScript(JSON.stringify(page)),
  '@VIDEO_SCRIPT@': inlineScript(fs.readFileSync(video, 'utf8')),
  '@SCRIPT@': inlineScript(fs.readFileSync(glue, 'utf8')),
};
const maker = fillShell('assemble_maker.js', shell, values);
const part = out + '.part';
fs.writeFileSync(part, maker);
fs.renameSync(part, out);
console.log(`${out}: ${maker.length} bytes`);
