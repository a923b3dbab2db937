'use strict';
// A page saved by the maker page plays its own invitation: made from a source with its own
// title, pages, pictures and music, saved with "Save the invitation", opened from disk in
// Chromium, Firefox ESR and WebKitGTK, its dialogue and its page 1 equal the capture tool's
// frames on the tovrainv.exe the CLI makes from the same source, and page 1's new lines are
// in the accessibility tree. The maker page itself makes our own block in each engine. Its
// previews of page 1 and of the title at the largest step of its zoom are the capture tool's
// frames too (the title's moment is chosen from the trace by tools/readme_pictures.sh, as for
// the README; a page playing in real time shows that step for a few milliseconds, too short
// to be read back from a browser).
//
// TOVRA_SKIP_ENGINES=firefox,webkit leaves out the named engines, as for engines.test.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { execFileSync } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { outputDir, capture, framePath, nativeBuild, repoRoot } = require('./lib/reference');
const { launch, openShow, awaitState, pressAndAwait } = require('./lib/browser');
const { readPng } = require('./lib/png');
const { comparePage, compareWithFrame, describeDifference } = require('./lib/compare');
const { readerLines } = require('./lib/phone');
const { startPulse, startXvfb } = require('./lib/services');
const { openFirefoxShow } = require('./lib/bidi');
const { openWebKitShow } = require('./lib/webkit');
const maker = require('./lib/maker');

const skipped = new Set((process.env.TOVRA_SKIP_ENGINES || '').split(',').filter(Boolean));
const KEYS = 'n,esc';

// The lines of the screen as the page's reader holds them, read in any engine.
const readerText = (page) =>
  page.evaluate(() => Array.from(document.querySelectorAll('#reader p'), (p) => p.textContent));

// The saved page's two checked pictures against the recording, as subtests of T; READER
// reads the page's lines for assistive technology.
async function playSaved(t, page, reference, dir, reader) {
  await awaitState(page, 'key', { timeout: 60000 });
  const dialogue = reference.trace.keys[0];
  const shown = await comparePage(page, readPng(framePath(reference, dialogue.frame)), { cursor: dialogue.cursor, dir, name: 'dialogue' });
  assert.equal(shown.differing, 0, `the dialogue: ${describeDifference(shown)}`);
  await pressAndAwait(page, 'n', 'key', 90000);
  const first = reference.trace.keys[1];
  const page1 = await comparePage(page, readPng(framePath(reference, first.frame)), { dir, name: 'page-1' });
  assert.equal(page1.differing, 0, `page 1: ${describeDifference(page1)}`);
  const lines = (await reader(page)).map((l) => l.trim()).filter(Boolean);
  assert.deepEqual(lines, maker.ownInvitation().page1, "page 1's lines for assistive technology");
}

test('a saved invitation plays in every engine', { timeout: 480000 }, async (t) => {
  const invitation = maker.ownInvitation();
  const files = maker.writeInvitation(invitation);
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrainv-made-'));
  const made = await maker.runMake(files.source, out);
  assert.equal(made.code, 0, `tovrainv-make: ${made.stderr}`);
  const reference = await capture('maker-show', KEYS, { prescale: '960x720', cwd: out });
  assert.equal(reference.exit, 0, `the capture tool ended with ${reference.exit}: ${reference.stderr}`);
  const previewFrame = await capture('maker-preview', KEYS, { size: '640x480', cwd: out });

  const browser = await launch();
  t.after(() => browser.close());
  const { page, context } = await openShow(browser, pathToFileURL(maker.makerFile).href, { viewport: { width: 960, height: 720 } });
  await maker.awaitMake(page);
  const state = await maker.openSource(page, files.paths);
  assert.equal(state.state, 'made', await page.locator('#status').textContent());

  // A preview canvas's pixels.
  const canvasPixels = async (id) => {
    const read = await page.evaluate((canvasId) => {
      const c = document.getElementById(canvasId);
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let s = '';
      for (let i = 0; i < data.length; i += 0x8000) s += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      return { width: c.width, height: c.height, data: btoa(s) };
    }, id);
    return { width: read.width, height: read.height, rgba: Buffer.from(read.data, 'base64') };
  };

  await t.test("the maker's preview of page 1 is the recorded frame", async () => {
    const frame = readPng(framePath(previewFrame, previewFrame.trace.keys[1].frame));
    const result = compareWithFrame(await canvasPixels('preview'), frame, { dir: outputDir('maker-preview'), name: 'preview' });
    assert.equal(result.differing, 0, describeDifference(result));
  });

  await t.test("the maker's preview of title word 2 is the recorded frame of its largest step", async () => {
    // The README's stills of the made invitation: the capture tool run where it lies.
    const build = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrainv-made-build-'));
    fs.symlinkSync(path.join(nativeBuild, 'tovrainv-capture'), path.join(build, 'tovrainv-capture'));
    for (const f of ['tovrainv.exe', 'tovra.mod']) fs.copyFileSync(path.join(out, f), path.join(build, f));
    const stills = path.join(build, 'stills');
    execFileSync('bash', [path.join(repoRoot, 'tools', 'readme_pictures.sh'), build, stills], { stdio: 'pipe', timeout: 300000 });
    const frame = readPng(path.join(stills, 'title-sprite.png'));
    fs.rmSync(build, { recursive: true, force: true });
    // The still is 640x480, larger than the page's preview canvas: the preview at its size.
    const big = await page.evaluate(() => {
      const at = Module._maker_preview_title(2, 640, 480);
      const bytes = HEAPU8.subarray(at, at + 640 * 480 * 4);
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return btoa(s);
    });
    const result = compareWithFrame({ width: 640, height: 480, rgba: Buffer.from(big, 'base64') }, frame,
      { dir: outputDir('maker-title-preview'), name: 'title' });
    assert.equal(result.differing, 0, describeDifference(result));
  });

  const download = page.waitForEvent('download');
  await page.getByRole('button', { name: 'Save the invitation' }).click();
  const saved = path.join(out, 'saved.html');
  await (await download).saveAs(saved);
  await context.close();
  const savedUrl = pathToFileURL(saved).href;

  await t.test('Chromium', async () => {
    const dir = outputDir('maker-saved-chromium');
    const { page: show, log, context: c } = await openShow(browser, savedUrl);
    await playSaved(t, show, reference, dir, readerLines);
    assert.deepEqual(log.requests, [], 'requests');
    assert.deepEqual(log.errors, [], 'errors');
    await c.close();
  });

  const pulse = await startPulse();
  t.after(() => pulse.stop());
  const x = await startXvfb();
  t.after(() => x.stop());
  const makerUrl = pathToFileURL(maker.makerFile).href;
  const ENGINES = [
    { id: 'firefox', name: 'Firefox ESR', open: (url) => openFirefoxShow(url, { env: pulse.env }) },
    { id: 'webkit', name: 'WebKitGTK', open: (url) => openWebKitShow(url, { display: x.display, env: pulse.env }) },
  ];
  const ownBlock = maker.sha256(fs.readFileSync(path.join(nativeBuild, 'data', 'block.bin')));
  await Promise.all(ENGINES.map((engine) =>
    t.test(engine.name, { skip: skipped.has(engine.id) && 'left out by TOVRA_SKIP_ENGINES' }, async (et) => {
      // The maker itself runs there too: untouched, it makes our own block.
      const own = await engine.open(makerUrl);
      try {
        const state = await maker.awaitMake(own.page);
        assert.deepEqual([state.state, state.block], ['made', ownBlock], 'the maker page, untouched');
        assert.deepEqual((await own.log()).errors, [], "the maker page's errors");
      } finally {
        await own.close();
      }
      const show = await engine.open(savedUrl);
      et.after(() => show.close());
      await playSaved(et, show.page, reference, outputDir(`maker-saved-${engine.id}`), readerText);
      assert.deepEqual((await show.log()).errors, [], 'errors');
    })));
});
