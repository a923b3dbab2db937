'use strict';
// A page saved by the maker page plays its own invitation: made from a source with its own
// title, pages, pictures and music, saved with "Save the invitation", opened from disk in
// Chromium, Firefox ESR and WebKitGTK, its dialogue and its page 1 equal the capture tool's
// frames on the tovrainv.exe the CLI makes from the same source, and page 1's new lines are
// in the accessibility tree. The maker's preview of page 1 is the capture tool's frame too.
//
// TOVRA_SKIP_ENGINES=firefox,webkit leaves out the named engines, as for engines.test.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { outputDir, capture, framePath } = require('./lib/reference');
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

  await t.test("the maker's preview of page 1 is the recorded frame", async () => {
    const dir = outputDir('maker-preview');
    const preview = await page.evaluate(() => {
      const c = document.getElementById('preview');
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let s = '';
      for (let i = 0; i < data.length; i += 0x8000) s += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      return { width: c.width, height: c.height, data: btoa(s) };
    });
    const frame = readPng(framePath(previewFrame, previewFrame.trace.keys[1].frame));
    const result = compareWithFrame({ ...preview, rgba: Buffer.from(preview.data, 'base64') }, frame, { dir, name: 'preview' });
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
  const ENGINES = [
    { id: 'firefox', name: 'Firefox ESR', open: () => openFirefoxShow(savedUrl, { env: pulse.env }) },
    { id: 'webkit', name: 'WebKitGTK', open: () => openWebKitShow(savedUrl, { display: x.display, env: pulse.env }) },
  ];
  await Promise.all(ENGINES.map((engine) =>
    t.test(engine.name, { skip: skipped.has(engine.id) && 'left out by TOVRA_SKIP_ENGINES' }, async (et) => {
      const show = await engine.open();
      et.after(() => show.close());
      await playSaved(et, show.page, reference, outputDir(`maker-saved-${engine.id}`), readerText);
      assert.deepEqual((await show.log()).errors, [], 'errors');
    })));
});
