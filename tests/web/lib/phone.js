'use strict';
// What the phone tests need beside the picture: where the page puts the 4:3 picture on its
// canvas, the text of the invitation's pages from their source, and the lines that the
// page's live region gives assistive technology.
const fs = require('node:fs');
const path = require('node:path');
const { repoRoot } = require('./reference');

// The 4:3 rectangle of a WIDTH x HEIGHT canvas the picture fills (the hosts' own rule, in
// whole device pixels, centred).
function fitFourThree(width, height) {
  let w = width;
  let h = height;
  if (width * 3 > height * 4) w = Math.floor((height * 4) / 3);
  else h = Math.floor((width * 3) / 4);
  return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), width: w, height: h };
}

// The six pages of data/pages.txt, each its lines with text, without trailing blanks.
function sourcePages() {
  const pages = [];
  for (const line of fs.readFileSync(path.join(repoRoot, 'data', 'pages.txt'), 'utf8').split('\n')) {
    if (/^page \d+$/.test(line)) pages.push([]);
    else if (line.startsWith('|')) {
      const text = line.slice(1, -1).trimEnd();
      if (text) pages[pages.length - 1].push(text);
    }
  }
  return pages;
}

// The paragraphs of the page's live region, as the accessibility tree holds them.
async function readerLines(page) {
  const snapshot = await page.locator('#reader').ariaSnapshot();
  return snapshot
    .split('\n')
    .map((line) => /^- paragraph: (.*)$/.exec(line.trim()))
    .filter(Boolean)
    .map(([, text]) => {
      if (text.startsWith('"')) return JSON.parse(text);
      if (text.startsWith("'")) return text.slice(1, -1).replace(/''/g, "'");
      return text;
    });
}

module.exports = { fitFourThree, sourcePages, readerLines };
