'use strict';
// The maker page in headless Chromium, opened from disk: untouched it makes our own block and
// module; a source opened with its files makes the bytes the CLI makes; bad input is told at
// its field and in the summary, and nothing can be saved; the fields count the room left; a
// user's words never become markup; and on a phone it needs no sideways scrolling, every
// target is large enough and the keyboard reaches every field.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { nativeBuild, repoRoot, outputDir } = require('./lib/reference');
const { readPng } = require('./lib/png');
const { compareWithFrame, describeDifference } = require('./lib/compare');
const { launch, openShow } = require('./lib/browser');
const maker = require('./lib/maker');

const url = pathToFileURL(maker.makerFile).href;

async function openMaker(browser, options = {}) {
  const opened = await openShow(browser, url, options);
  await maker.awaitMake(opened.page);
  return opened;
}

const faultAt = (page, id) => page.locator(`#${id}-fault`).textContent();

test('the maker page', { timeout: 300000 }, async (t) => {
  const browser = await launch();
  t.after(() => browser.close());

  await t.test('untouched, it makes our own block and module, with no request and no error', async () => {
    const { page, log, context } = await openMaker(browser);
    const state = await maker.makerState(page);
    assert.equal(state.state, 'made', `the maker: ${await page.locator('#status').textContent()}`);
    assert.equal(state.block, maker.sha256(fs.readFileSync(path.join(nativeBuild, 'data', 'block.bin'))), 'the block');
    assert.equal(state.module, maker.sha256(fs.readFileSync(path.join(nativeBuild, 'tovra.mod'))), 'the module');
    assert.equal(await page.locator('#title1').inputValue(), 'THE', 'the fields start from our own invitation');
    // The previews of our own block are the capture tool's frames of the README (640x480):
    // the second title sprite at its largest step, and page 1.
    for (const [name, call] of [['title-sprite', '_maker_preview_title(2, 640, 480)'], ['planar-page1', '_maker_preview(1, 640, 480)']]) {
      const data = await page.evaluate((c) => {
        const at = eval('Module.' + c);
        const bytes = HEAPU8.subarray(at, at + 640 * 480 * 4);
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(text);
      }, call);
      const preview = { width: 640, height: 480, rgba: Buffer.from(data, 'base64') };
      const result = compareWithFrame(preview, readPng(path.join(repoRoot, 'docs', `${name}.png`)), { dir: outputDir(`maker-${name}`), name });
      assert.equal(result.differing, 0, `the preview of ${name}: ${describeDifference(result)}`);
    }
    assert.deepEqual(log.requests, [], 'requests');
    assert.deepEqual(log.errors, [], 'errors');
    await context.close();
  });

  for (const files of [false, true]) {
    const what = files ? 'its own words, pictures and music' : 'its own words only';
    await t.test(`a source opened with its files makes the bytes the CLI makes: ${what}`, async () => {
      const invitation = maker.ownInvitation({ files });
      const written = maker.writeInvitation(invitation);
      const out = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrainv-made-'));
      const made = await maker.runMake(written.source, out);
      assert.equal(made.code, 0, `tovrainv-make: ${made.stderr}`);
      const cli = maker.madeBytes(out);
      const { page, context } = await openMaker(browser);
      const state = await maker.openSource(page, written.paths);
      assert.equal(state.state, 'made', `the maker: ${await page.locator('#status').textContent()}`);
      assert.equal(state.block, maker.sha256(cli.block), 'the block');
      assert.equal(state.module, maker.sha256(cli.module), 'the module');
      assert.equal(await page.locator('#title2').inputValue(), 'OTTER', 'the title fields');
      assert.equal(await page.locator('#line8').inputValue(), '  BRING A LANTERN.', 'a line between bars');

      // Written again from the fields (a word changed and changed back), the same bytes.
      // Each change waits for its own make: a make between two quick changes would be taken
      // for the last one's.
      await page.locator('#title2').fill('OTTERS');
      const changed = await maker.awaitMake(page, Number(state.makes));
      assert.notEqual(changed.block, state.block, 'a title word changed');
      await page.locator('#title2').fill('OTTER');
      const again = await maker.awaitMake(page, Number(changed.makes));
      assert.deepEqual([again.block, again.module], [state.block, state.module], 'made again from the fields');
      await context.close();
    });
  }

  await t.test('a file the source names is asked for by name until it is picked', async () => {
    const invitation = maker.ownInvitation();
    const files = maker.writeInvitation(invitation);
    const { page, context } = await openMaker(browser);
    const state = await maker.openSource(page, files.paths.filter((p) => !p.endsWith('lantern.png')));
    assert.equal(state.state, 'faults');
    assert.equal(await page.locator('#save').isDisabled(), true, 'save while a file is missing');
    const picker = page.getByLabel('The source names lantern.png: pick it');
    await picker.setInputFiles(path.join(files.dir, 'lantern.png'));
    const picked = await maker.awaitMake(page, Number(state.makes));
    assert.equal(picked.state, 'made', await page.locator('#status').textContent());
    await context.close();
  });

  // Each: a source (our invitation's, changed) and its files; the field whose message tells
  // the fault (after showing PAGE, when given) and a word the message holds.
  const own = maker.ownInvitation();
  const withLine = (page, line, text) => {
    const lines = own.source.split('\n');
    const at = lines.indexOf(`page ${page}`) + line;
    lines.splice(at, 1, text);
    return lines.join('\n');
  };
  const BAD = [
    { name: 'a line too long', source: withLine(3, 3, 'FROM 20:00 TO LATE AT NIGHT!'), page: 3, field: 'line3', word: 'too long' },
    { name: 'a character the font lacks', source: withLine(1, 1, 'WELCOME ~ALL'), page: 1, field: 'line1', word: '~' },
    { name: 'more than 41 different characters', source: withLine(6, 2, "?'\"/@&()+#=;QXZ"), field: null, word: '41' },
    { name: 'a title word too long for its sprite', source: own.source.replace('HEY |', 'HEYHEYHEYHEYHEYHEY |'), field: 'title1', word: 'HEYHEYHEY' },
    { name: 'a picture that does not decode', files: { 'lantern.png': Buffer.from('no picture at all') }, field: 'picture', word: 'lantern.png' },
    { name: 'an empty picture', files: { 'harbour.png': Buffer.alloc(0) }, field: 'reveal', word: 'harbour.png' },
    { name: 'music that is no module', files: { 'tune.mod': Buffer.alloc(3000, 7) }, field: 'music', word: 'tune.mod' },
    { name: 'an unknown key', source: own.source.replace('picture:', 'pitcure:'), field: 'open', word: 'pitcure' },
    { name: 'a page number out of range', source: own.source.replace('page 6', 'page 7'), field: 'open', word: '7' },
  ];
  for (const bad of BAD) {
    await t.test(`bad input is told at its field, nothing saved: ${bad.name}`, async () => {
      const files = maker.writeInvitation({ source: bad.source || own.source, files: { ...own.files, ...bad.files } });
      const { page, context } = await openMaker(browser);
      const state = await maker.openSource(page, files.paths);
      const summary = await page.locator('#status').textContent();
      assert.equal(state.state, 'faults', `the maker made it: ${summary}`);
      assert.ok(summary.includes(bad.word), `the summary names ${bad.word}: ${summary}`);
      if (bad.page) await page.locator(`#show-page${bad.page}`).click();
      if (bad.field) {
        const message = await faultAt(page, bad.field);
        assert.ok(message.includes(bad.word), `the message at ${bad.field} names ${bad.word}: "${message}"`);
        const described = await page.locator(`#${bad.field}`).getAttribute('aria-describedby');
        assert.ok(described.split(' ').includes(`${bad.field}-fault`), 'the message is tied to its field');
      }
      assert.equal(await page.locator('#save').isDisabled(), true, 'the save button');
      await page.evaluate(() => document.getElementById('save').click());
      assert.equal((await maker.makerState(page)).saved, undefined, 'nothing was saved');
      await context.close();
    });
  }

  await t.test('a line counts its room as it is typed; words stay text', async () => {
    const { page, context } = await openMaker(browser);
    await page.locator('#show-page2').click();
    const line = page.locator('#line2'); // room for 15
    await line.fill('');
    await line.pressSequentially('HELLO');
    assert.equal(await page.locator('#line2-room').textContent(), '10 left');
    await line.fill('HELLO EVERYBODY!!');
    assert.equal(await page.locator('#line2-room').textContent(), '2 characters too many');
    let state = await maker.awaitMake(page, 0);
    for (let tries = 0; state.state !== 'faults' && tries < 50; tries++) {
      state = await maker.awaitMake(page, Number(state.makes));
    }
    assert.equal(state.state, 'faults');
    assert.ok((await faultAt(page, 'line2')).length > 0, 'the line has a message');
    assert.equal(await line.getAttribute('aria-invalid'), 'true');
    assert.equal(await page.locator('#show-page2').getAttribute('aria-label'), 'Page 2, 1 to mend');

    // Markup in a word is only text: no element made, no script run.
    const markup = '<img src=x onerror="window.ran=1">';
    await page.locator('#title1').fill(markup);
    state = await maker.awaitMake(page, Number(state.makes));
    assert.equal(await page.locator('main img').count(), 0, 'an element made from the words');
    assert.equal(await page.evaluate(() => window.ran), undefined, 'a script run from the words');
    await line.fill('HELLO');
    await page.locator('#title1').fill('THE');
    state = await maker.awaitMake(page, Number(state.makes));
    for (let tries = 0; state.state !== 'made' && tries < 50; tries++) {
      state = await maker.awaitMake(page, Number(state.makes));
    }
    assert.equal(state.state, 'made', await page.locator('#status').textContent());
    await context.close();
  });

  await t.test('Play shows the made invitation over the maker, and Back returns', async () => {
    const { page, context } = await openMaker(browser);
    await page.locator('#line1').fill('HELLO PLAY');
    await maker.awaitMake(page, 1);
    await page.getByRole('button', { name: 'Play the invitation' }).click();
    await page.waitForFunction(() => document.querySelector('#player iframe'));
    await page.waitForTimeout(200);
    const show = page.frames().find((f) => f !== page.mainFrame());
    await show.waitForFunction(() => document.documentElement.dataset.state === 'key', null, { timeout: 30000 });
    assert.equal(await page.evaluate(() => document.querySelector('main').inert), true, 'the maker behind it');
    await page.getByRole('button', { name: 'Back to the maker' }).click();
    const after = await page.evaluate(() => ({
      focus: document.activeElement.id, frames: document.querySelectorAll('iframe').length,
      hidden: document.getElementById('player').hidden, inert: document.querySelector('main').inert,
    }));
    assert.deepEqual(after, { focus: 'play', frames: 0, hidden: true, inert: false });
    await context.close();
  });

  await t.test('on a 390x844 phone: no sideways scrolling, large targets, every field labelled', async () => {
    const { page, context } = await openMaker(browser, { viewport: { width: 390, height: 844 }, scale: 2, mobile: true });
    const layout = await page.evaluate(() => {
      const small = [];
      const unlabelled = [];
      for (const e of document.querySelectorAll('main button, main input, main select')) {
        if (!e.getClientRects().length) continue; // not shown
        const box = e.getBoundingClientRect();
        if (box.width < 44 || box.height < 44) small.push(`${e.id || e.textContent} ${box.width}x${box.height}`);
        if (e.tagName !== 'BUTTON' && !(e.labels && e.labels.length)) unlabelled.push(e.id);
      }
      return { width: document.documentElement.scrollWidth, small, unlabelled };
    });
    assert.ok(layout.width <= 390, `the page is ${layout.width} CSS pixels wide`);
    assert.deepEqual(layout.small, [], 'targets under 44x44');
    assert.deepEqual(layout.unlabelled, [], 'inputs without a label');
    // The README's picture of the maker on a phone (docs/browser/maker-phone.png, taken with TOVRA_MAKER_SCREENSHOT set): the pages with
    // their preview.
    if (process.env.TOVRA_MAKER_SCREENSHOT) {
      await page.evaluate(() => document.getElementById('pages-heading').scrollIntoView());
      await page.screenshot({ path: process.env.TOVRA_MAKER_SCREENSHOT });
    }
    await context.close();
  });

  await t.test('the keyboard reaches the fields in order, with a visible focus', async () => {
    const { page, context } = await openMaker(browser);
    const order = [];
    while (!order.includes('video-save') && order.length < 60) {
      await page.keyboard.press('Tab');
      const focused = await page.evaluate(() => {
        const e = document.activeElement;
        return { id: e.id, outline: getComputedStyle(e).outlineStyle };
      });
      order.push(focused.id);
      assert.notEqual(focused.outline, 'none', `the focus on ${focused.id} is visible`);
    }
    const at = (id) => order.indexOf(id);
    for (const id of ['open', 'title1', 'title4', 'picture', 'reveal', 'music', 'show-page1', 'line1', 'line10', 'play', 'save',
      'video-size', 'video-fps', 'video-save']) {
      assert.ok(at(id) >= 0, `Tab reaches ${id}: ${order.join(' ')}`);
    }
    assert.ok(at('open') < at('title1') && at('title4') < at('picture') && at('music') < at('line1') && at('line10') < at('save') &&
      at('save') < at('video-size') && at('video-fps') < at('video-save'),
      `the order: ${order.join(' ')}`);
    await context.close();
  });
});
