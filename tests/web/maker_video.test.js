'use strict';
// The maker page's "Save as a video" in headless Chromium: the video of a made invitation
// (its own title, pages, pictures and music, opened in the page) is the capture tool's
// --video --hold 5 of the tovrainv.exe the CLI makes from the same source; the button shows
// the progress, Cancel and a failure leave nothing and say why, faults block it, a browser
// without an encoder is told so; and the page it saves carries none of the video maker. In Firefox ESR, the button is
// offered just where its WebCodecs can encode.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { webBuild, outputDir } = require('./lib/reference');
const { launch, openShow } = require('./lib/browser');
const { openFirefoxShow } = require('./lib/bidi');
const { openWebKitShow } = require('./lib/webkit');
const { startXvfb } = require('./lib/services');
const { HOLD, captureReference, checkStreams, checkPictures, checkMusic } = require('./lib/video_check');
const maker = require('./lib/maker');

const url = pathToFileURL(maker.makerFile).href;

async function openMaker(browser, options = {}) {
  const opened = await openShow(browser, url, options);
  await maker.awaitMake(opened.page);
  await opened.page.waitForFunction(() => document.documentElement.dataset.video !== 'asking', null, { timeout: 30000 });
  return opened;
}

const videoState = (page) =>
  page.evaluate(() => {
    const d = document.documentElement.dataset;
    const text = (id) => document.getElementById(id).textContent;
    return {
      video: d.video, outcome: d.videoOutcome, button: text('video-save'), disabled: document.getElementById('video-save').disabled,
      note: text('video-note'), status: text('video-status'), left: text('video-left'),
      progressShown: !document.getElementById('video-progress-box').hidden, focus: document.activeElement.id,
    };
  });

// Waits for the run started in PAGE to end; resolves to the button's state then.
async function awaitOutcome(page, timeout) {
  await page.waitForFunction(() => document.documentElement.dataset.videoOutcome, null, { timeout, polling: 100 });
  return videoState(page);
}

test('the maker page saves a video', { timeout: 900000 }, async (t) => {
  const browser = await launch();
  t.after(() => browser.close());

  await t.test('of a made invitation: the capture tool\'s show of the CLI\'s made program', async () => {
    // The maker tests' reveal picture is a moire of single pixels and their tune a bare square
    // wave: no lossy codec keeps those within 35 dB and 0.99 (the capture tool's own video of
    // them reaches 30 dB and 0.95). Here the harbour is flat colours with hard edges, as a
    // drawing has them, and the tune a sine.
    const invitation = maker.ownInvitation();
    invitation.files['tune.mod'] = maker.trackerModule('maker video', { wave: 'sine' });
    invitation.files['harbour.png'] = maker.picture(400, 250, (x, y) => {
      if (y >= 150) return [20, (y >> 3) % 2 ? 70 : 50, 90]; // the sea in bands
      return (x - 300) ** 2 + (y - 60) ** 2 < 900 ? [250, 210, 80] : [60, 90, 160]; // the sun, the sky
    });
    const files = maker.writeInvitation(invitation);
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'tovrainv-made-'));
    const cli = await maker.runMake(files.source, out);
    assert.equal(cli.code, 0, `tovrainv-make: ${cli.stderr}`);
    const ref = captureReference(HOLD, { cwd: out, name: 'made' });
    const dir = outputDir('maker-video');

    const { page, log, context } = await openMaker(browser);
    const state = await maker.openSource(page, files.paths);
    assert.equal(state.state, 'made', await page.locator('#status').textContent());
    assert.equal((await videoState(page)).video, 'ready');
    const download = page.waitForEvent('download', { timeout: 400000 });
    await page.getByRole('button', { name: 'Save as a video' }).click();
    // While it is made: the progress with the share done and the time left, Cancel in focus.
    await page.waitForFunction(() => Number(document.documentElement.dataset.videoShare) > 0.05, null, { timeout: 120000 });
    const during = await videoState(page);
    assert.equal(during.video, 'making');
    assert.equal(during.progressShown, true);
    assert.match(during.left, /^\d+% made, about \d+( min \d\d)? s left\.$/);
    assert.equal(during.focus, 'video-cancel');
    assert.equal(await page.locator('#video-size').isDisabled(), true, 'the size while a video is made');

    const saved = await download;
    const ended = await awaitOutcome(page, 60000);
    assert.equal(ended.outcome, 'saved', ended.status);
    assert.match(saved.suggestedFilename(), /^invitation\.(mp4|webm)$/);
    assert.match(ended.status, new RegExp(`^Saved ${saved.suggestedFilename().replace('.', '\\.')} \\(`));
    assert.deepEqual([ended.progressShown, ended.focus], [false, 'video-save']);
    const file = path.join(dir, saved.suggestedFilename());
    await saved.saveAs(file);

    checkStreams(file, ref.video);
    const pictures = checkPictures(file, ref, dir);
    const music = checkMusic(file, ref);
    t.diagnostic(`${saved.suggestedFilename()}, ${fs.statSync(file).size} bytes; ` +
      `PSNR ${Object.entries(pictures).map(([m, db]) => `${m} ${db.toFixed(1)}`).join(', ')}; music r=${music.r.toFixed(4)}`);
    assert.deepEqual(log.errors, []);
    assert.deepEqual(log.requests.filter((r) => !/^GET blob:/.test(r)), [], 'the page makes no request');
    await context.close();
  });

  await t.test('untouched, our own at the size and rate chosen: 1440x1080 at 60 fps', async () => {
    const { page, context } = await openMaker(browser);
    await page.locator('#video-size').selectOption('1440x1080');
    await page.locator('#video-fps').selectOption('60');
    await page.waitForFunction(() => document.documentElement.dataset.video === 'ready', null, { timeout: 30000 });
    const download = page.waitForEvent('download', { timeout: 400000 });
    await page.locator('#video-save').click();
    const saved = await download;
    assert.equal((await awaitOutcome(page, 60000)).outcome, 'saved');
    const file = path.join(outputDir('maker-video-large'), saved.suggestedFilename());
    await saved.saveAs(file);
    checkStreams(file, null, { width: 1440, height: 1080, fps: 60 });
    await context.close();
  });

  await t.test('Cancel stops the run, says so and saves nothing', async () => {
    const { page, context } = await openMaker(browser);
    let downloads = 0;
    page.on('download', () => downloads++);
    await page.locator('#video-save').click();
    await page.waitForFunction(() => Number(document.documentElement.dataset.videoShare) > 0, null, { timeout: 120000 });
    await page.keyboard.press('Enter'); // on Cancel, which has the focus
    const ended = await awaitOutcome(page, 30000);
    assert.equal(ended.outcome, 'cancelled');
    assert.equal(ended.status, 'Cancelled: no video was saved.');
    assert.equal(await page.locator('#video-status').getAttribute('aria-live'), 'polite');
    assert.deepEqual([ended.video, ended.disabled, ended.progressShown, ended.focus], ['ready', false, false, 'video-save']);
    await page.waitForTimeout(500);
    assert.equal(downloads, 0, 'downloads');
    await context.close();
  });

  await t.test('a run that fails says why and saves nothing', async () => {
    // A Worker that fails as soon as it is started, as one whose program is lost would.
    const init = {
      script: () => {
        window.Worker = class {
          constructor() {
            setTimeout(() => this.onerror({ message: 'out of memory', preventDefault() {} }), 50);
          }
          postMessage() {}
          terminate() {}
        };
      },
    };
    const { page, context } = await openMaker(browser, { init });
    let downloads = 0;
    page.on('download', () => downloads++);
    await page.locator('#video-save').click();
    const ended = await awaitOutcome(page, 30000);
    assert.equal(ended.outcome, 'failed');
    assert.equal(ended.status, 'No video was saved: the video maker failed: out of memory.');
    assert.deepEqual([ended.video, ended.progressShown, ended.focus], ['ready', false, 'video-save']);
    assert.equal(downloads, 0, 'downloads');
    await context.close();
  });

  await t.test('while the invitation has faults, no video is made', async () => {
    const { page, context } = await openMaker(browser);
    await page.locator('#line2').fill('HELLO EVERYBODY!!'); // room for 15
    let state = await maker.awaitMake(page, 0);
    for (let tries = 0; state.state !== 'faults' && tries < 50; tries++) state = await maker.awaitMake(page, Number(state.makes));
    const blocked = await videoState(page);
    assert.deepEqual([blocked.video, blocked.disabled], ['blocked', true]);
    assert.match(blocked.note, /things to mend/);
    await page.evaluate(() => document.getElementById('video-save').click());
    await page.waitForTimeout(300);
    assert.deepEqual(await page.evaluate(() => [document.documentElement.dataset.videoOutcome, document.getElementById('video-status').textContent]),
      [undefined, ''], 'a run started');
    await context.close();
  });

  // Each: a browser's encoders cut down by an init script, the size and rate chosen, and what
  // the button and its note say.
  const LACKING = [
    {
      name: 'no encoder at all',
      script: () => { delete window.VideoEncoder; },
      want: { video: 'unsupported', disabled: true, button: 'No video in this browser', choices: true },
      note: /^No video: this browser cannot encode video \(it has no WebCodecs encoders\)\.$/,
    },
    {
      name: 'no encoder for the large size',
      script: () => {
        const asked = VideoEncoder.isConfigSupported.bind(VideoEncoder);
        VideoEncoder.isConfigSupported = (config) => (config.width > 720 ? Promise.resolve({ supported: false }) : asked(config));
      },
      size: '1440x1080',
      want: { video: 'unsupported', disabled: true, button: 'No video at this size and rate', choices: false },
      note: /^No video: this browser cannot encode a 1440x1080 video .*\. At 720 x 540 and 30 frames a second it can be made\.$/,
    },
  ];
  for (const lacking of LACKING) {
    await t.test(`a browser with ${lacking.name} is told so and offered no video`, async () => {
      const { page, context } = await openMaker(browser, { init: { script: lacking.script } });
      if (lacking.size) {
        await page.locator('#video-size').selectOption(lacking.size);
        await page.waitForFunction(() => document.documentElement.dataset.video !== 'asking', null, { timeout: 30000 });
      }
      const state = await videoState(page);
      const choices = await page.locator('#video-size').isDisabled();
      assert.deepEqual({ video: state.video, disabled: state.disabled, button: state.button, choices }, lacking.want);
      assert.match(state.note, lacking.note);
      if (lacking.size) {
        // Back at the smallest, the video is offered again.
        await page.locator('#video-size').selectOption('720x540');
        await page.waitForFunction(() => document.documentElement.dataset.video === 'ready', null, { timeout: 30000 });
      }
      await context.close();
    });
  }

  await t.test('the page it saves carries none of the video maker', async () => {
    const { page, context } = await openMaker(browser);
    const download = page.waitForEvent('download');
    await page.locator('#save').click();
    const saved = fs.readFileSync(await (await download).path(), 'utf8');
    // Only the payloads differ (gzip made again by the browser); everything else is the
    // built page's.
    const payloads = (text) => text.replace(/exe: "[A-Za-z0-9+/=]+", mod: "[A-Za-z0-9+/=]+"/, 'exe: "", mod: ""');
    assert.equal(payloads(saved), payloads(fs.readFileSync(path.join(webBuild, 'tovrainv.html'), 'utf8')));
    assert.ok(!saved.includes('TovraVideo'), 'the video maker in the saved page');
    await context.close();
  });
});

// In each engine, the button agrees with what the video maker answers there.
test('in Firefox ESR and WebKitGTK, the video is offered where it can be made, or the button says it cannot', { timeout: 180000 }, async (t) => {
  const x = await startXvfb();
  t.after(() => x.stop());
  const ENGINES = [
    { name: 'Firefox ESR', open: () => openFirefoxShow(url) },
    { name: 'WebKitGTK', open: () => openWebKitShow(url, { display: x.display }) },
  ];
  for (const engine of ENGINES) {
    await t.test(engine.name, async (et) => {
      const opened = await engine.open();
      try {
        await maker.awaitMake(opened.page);
        await opened.page.waitForFunction(() => document.documentElement.dataset.video !== 'asking', null, { timeout: 30000 });
        const support = await opened.page.evaluate(() => TovraVideo.videoSupport({ size: '720x540', fps: 30 }));
        const shown = await opened.page.evaluate(() => ({
          video: document.documentElement.dataset.video, disabled: document.getElementById('video-save').disabled,
          note: document.getElementById('video-note').textContent,
        }));
        if (support.ok) {
          assert.deepEqual([shown.video, shown.disabled], ['ready', false]);
          assert.equal(shown.note, `Saves ${support.extension === 'mp4' ? 'an MP4' : 'a WebM'} file, invitation.${support.extension}.`);
        } else {
          assert.deepEqual([shown.video, shown.disabled, shown.note], ['unsupported', true, `No video: ${support.reason}.`]);
        }
        et.diagnostic(`${engine.name}: ${support.ok ? support.type : support.reason}`);
        assert.deepEqual((await opened.log()).errors, []);
      } finally {
        await opened.close();
      }
    });
  }
});
