'use strict';
// What the phone tests need beside the picture: the text of the invitation's pages from
// their source, and the lines that the page's live region gives assistive technology.
const fs = require('node:fs');
const path = require('node:path');
const { repoRoot } = require('./reference');

// The six pages of data/invitation.txt (ours writes every line between bars), each its lines
// with text, without trailing blanks.
function sourcePages() {
  const pages = [];
  for (const line of fs.readFileSync(path.join(repoRoot, 'data', 'invitation.txt'), 'utf8').split('\n')) {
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

module.exports = { sourcePages, readerLines };
