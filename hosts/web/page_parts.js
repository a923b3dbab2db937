// What the page's assembler and the maker page's share: payloads packed with gzip and base64,
// text made safe for HTML and for inline scripts, and a shell's placeholders filled.
'use strict';
const fs = require('fs');
const zlib = require('zlib');

// Packed with gzip, which the page undoes with the browser's own DecompressionStream: the
// program compresses to well under half.
const packed = (bytes) => zlib.gzipSync(bytes, { level: 9 }).toString('base64');

const escapeHtml = (text) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
// Inline scripts end at the first "</script"; the glue's own strings must not end them.
const inlineScript = (text) => text.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');

// The shell at SHELL with each @NAME@ of VALUES put in, in one pass, so nothing put in is read
// as a placeholder again. Every placeholder must be in the shell; ends the process otherwise.
function fillShell(tool, shell, values) {
  const template = fs.readFileSync(shell, 'utf8');
  for (const name of Object.keys(values)) {
    if (!template.includes(name)) {
      console.error(`${tool}: ${shell} has no ${name}`);
      process.exit(1);
    }
  }
  return template.replace(/@[A-Z_]+@/g, (name) => (name in values ? values[name] : name));
}

module.exports = { packed, escapeHtml, inlineScript, fillShell };
