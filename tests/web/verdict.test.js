'use strict';
// Whether the module plays is the same on the page as on the headless host, for modules the
// header's look vouches for, ones only the mixer's full read can tell, and ones it refuses:
// the page's program has no mixer of its own and asks the mixer's module.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFile } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const { nativeBuild, pageFile } = require('./lib/reference');
const { launch, awaitState, pressAndAwait, pageState } = require('./lib/browser');

const own = fs.readFileSync(path.join(nativeBuild, 'tovra.mod'));
const changed = (change) => {
  const bytes = Buffer.from(own);
  change(bytes);
  return bytes;
};

// Each is a whole four-channel module to the program's own reading of its layout, so the
// mixer's verdict decides.
const CASES = [
  // A package's magic makes the header's look doubt: only a mixer's full read says it plays.
  { name: 'an Unreal package magic in front', module: changed((b) => Buffer.from([0xc1, 0x83, 0x2a, 0x9e]).copy(b, 0)) },
  // Too many impossible values: the ProTracker reader refuses the file.
  {
    name: 'every sample header impossible',
    module: changed((b) => {
      for (let s = 0; s < 31; s++) b.fill(0xff, 20 + 30 * s + 24, 20 + 30 * s + 26); // finetune, volume
    }),
  },
];

// The headless run's exit status and error output with MODULE as tovra.mod.
function headless(dir, module) {
  fs.copyFileSync(path.join(nativeBuild, 'tovrainv.exe'), path.join(dir, 'tovrainv.exe'));
  fs.writeFileSync(path.join(dir, 'tovra.mod'), module);
  return new Promise((resolve, reject) => {
    execFile(path.join(nativeBuild, 'tovrainv-capture'), ['--keys', 'y,5,esc'],
      { cwd: dir, timeout: 120000 }, (error, stdout, stderr) => {
        if (error && typeof error.code !== 'number') reject(error);
        else resolve({ exit: error ? error.code : 0, stderr });
      });
  });
}

// The page with MODULE in place of its own: the one line the page's files are on, rewritten
// as anyone who makes a page with another module does.
function pageWith(dir, module) {
  const html = fs.readFileSync(pageFile, 'utf8');
  const packed = zlib.gzipSync(module).toString('base64');
  const line = /(var TovraFiles = \{[^\n]*mod: ")[^"]*(")/;
  assert.match(html, line, 'the page has no TovraFiles line with a module');
  const file = path.join(dir, 'tovrainv.html');
  fs.writeFileSync(file, html.replace(line, (_, before, after) => before + packed + after));
  return pathToFileURL(file).href;
}

test('the module plays on the page exactly when it plays headless', { timeout: 240000 }, async (t) => {
  const browser = await launch();
  t.after(() => browser.close());
  for (const c of CASES) {
    await t.test(c.name, async () => {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrainv-verdict-'));
      try {
        const reference = await headless(dir, c.module);
        const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
        const page = await context.newPage();
        const errors = [];
        page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
        await page.goto(pageWith(dir, c.module));
        await awaitState(page, 'key', { after: 0, timeout: 30000 });
        await pressAndAwait(page, 'y');
        if (reference.exit === 0) {
          // The music's sound opens only once the module plays; the show goes on.
          await page.keyboard.press('5');
          await page.waitForFunction(() => document.documentElement.dataset.audio || document.documentElement.dataset.state === 'stop',
            null, { timeout: 30000, polling: 50 });
          const state = await pageState(page);
          assert.ok(state.audio && state.state !== 'stop', `the page did not play the module: ${JSON.stringify(state)}`);
          assert.deepEqual(errors, [], 'the page said something went wrong');
        } else {
          const state = await pressAndAwait(page, '5', 'stop', 15000);
          assert.equal(Number(state.exit), reference.exit, `the page's exit status, against headless ${reference.exit}`);
          const said = reference.stderr.trim();
          assert.ok(errors.includes(said), `the page said ${JSON.stringify(errors)}, headless ${JSON.stringify(said)}`);
        }
        t.diagnostic(`${c.name}: headless exit ${reference.exit}; the page ${JSON.stringify((await pageState(page)).state)}`);
        await context.close();
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });
  }
});
