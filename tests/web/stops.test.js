'use strict';
// A run-time stop on the page says what the headless run says, with the same exit status: its
// message stays on the page's text screen, readable to assistive technology. The heap is
// made too small from the page's address (#heap=BYTES), as the capture tool's --heap does.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { nativeBuild, pageFile } = require('./lib/reference');
const { launch, awaitState, pressAndAwait } = require('./lib/browser');

const CASES = [
  { name: 'the heap runs out in the scenes (a run-time error)', heap: 65536, exit: 203 },
  { name: "the heap has no room for the module (the music's start)", heap: 1000, exit: 1 },
];

// The headless run's exit status and error output, with the rate menu's 5 chosen on a heap of
// HEAP bytes.
function headless(heap) {
  return new Promise((resolve, reject) => {
    execFile(path.join(nativeBuild, 'tovrainv-capture'), ['--heap', String(heap), '--keys', 'y,5,space*5,esc'],
      { cwd: nativeBuild, timeout: 120000 }, (error, stdout, stderr) => {
        if (error && typeof error.code !== 'number') reject(error);
        else resolve({ exit: error ? error.code : 0, lines: stderr.trim().split('\n') });
      });
  });
}

// The page's readable text, a line a row of its screen, without blanks.
const readerText = (page) =>
  page.evaluate(() => [...document.getElementById('reader').children].map((p) => p.textContent).join(''));

test('a stop on the page says what it says headless', { timeout: 240000 }, async (t) => {
  const browser = await launch();
  t.after(() => browser.close());
  for (const c of CASES) {
    await t.test(c.name, async () => {
      const reference = await headless(c.heap);
      assert.equal(reference.exit, c.exit, `headless on a heap of ${c.heap} bytes: ${reference.lines.join(' ')}`);
      const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
      t.after(() => context.close());
      const page = await context.newPage();
      await page.goto(`${pathToFileURL(pageFile).href}#heap=${c.heap}`);
      await awaitState(page, 'key', { after: 0, timeout: 30000 });
      await pressAndAwait(page, 'y');
      const state = await pressAndAwait(page, '5', 'stop', 30000);
      assert.equal(Number(state.exit), c.exit, "the page's exit status");
      // The screen wraps a long line at its 80 columns; what it says is compared without blanks.
      const shown = (await readerText(page)).replace(/\s+/g, '');
      for (const line of reference.lines) {
        assert.ok(shown.includes(line.replace(/\s+/g, '')), `the page's screen reads ${JSON.stringify(shown)}, not ${JSON.stringify(line)}`);
      }
      assert.deepEqual(await page.evaluate(() => window.TovraPage.errorLines), reference.lines, "the page's error output");
    });
  }
});
