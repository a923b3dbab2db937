'use strict';
// The video made in a page (tovrainv-video.js), held to the capture tool's --video, --frames
// and --wav of the same size, frame rate and hold: the same length, the same pictures within
// the codec's loss at the show's moments, the same music. In Chromium, and in Firefox ESR
// where its WebCodecs can encode (where it cannot, the maker must say so).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, openShow } = require('./lib/browser');
const { openFirefoxShow } = require('./lib/bidi');
const { webBuild, outputDir } = require('./lib/reference');
const { writeVideoPage, makeVideoIn } = require('./lib/video');
const { SIZE, FPS, HOLD, captureReference, checkStreams, checkPictures, checkMusic } = require('./lib/video_check');


test('the video made in Chromium is the capture tool\'s show', { timeout: 600000 }, async (t) => {
  const ref = captureReference(HOLD);
  const dir = outputDir('video-chromium');
  const browser = await launch();
  t.after(() => browser.close());
  const { page, log } = await openShow(browser, `file://${writeVideoPage(dir)}`);

  await t.test('a video at 720x540 and 30 fps, each page held 5 s', async () => {
    const started = Date.now();
    const made = await makeVideoIn(page, { size: SIZE, fps: FPS, hold: HOLD }, path.join(dir, 'invitation.video'));
    assert.ok(made.ok, made.reason);
    const got = checkStreams(made.file, ref.video);
    // Faster than real time is measured in measure.js; here only that it finished, told.
    const progress = await page.evaluate(() => window.progress);
    assert.ok(progress.length >= 2, 'progress was told');
    assert.deepEqual(progress.map((p) => p.total), progress.map(() => got.frames), 'the progress counts to the video\'s frames');
    assert.ok(progress.every((p, i) => i === 0 || p.done >= progress[i - 1].done), 'the progress never goes back');
    assert.equal(progress.at(-1).share, 1);
    const pictures = checkPictures(made.file, ref, dir);
    const music = checkMusic(made.file, ref);
    t.diagnostic(`${made.type}, ${made.bytes} bytes in ${made.seconds.toFixed(1)} s (${((Date.now() - started) / 1000).toFixed(1)} s with the saving); ` +
      `PSNR ${Object.entries(pictures).map(([m, db]) => `${m} ${db.toFixed(1)}`).join(', ')}; music r=${music.r.toFixed(4)}`);
  });

  await t.test('1440x1080 at 60 fps', async () => {
    const made = await makeVideoIn(page, { size: '1440x1080', fps: 60, hold: 0 }, path.join(dir, 'large.video'));
    assert.ok(made.ok, made.reason);
    checkStreams(made.file, null, { width: 1440, height: 1080, fps: 60 });
  });

  await t.test('a cancelled run says so and saves nothing', async () => {
    let downloads = 0;
    page.on('download', () => downloads++);
    // Cancelled once the run has handed out its first frames.
    const result = await page.evaluate(async (hold) => {
      window.progress = [];
      const run = window.makeVideo({ hold });
      await new Promise((resolve) => {
        const look = () => (window.progress.some((p) => p.done > 0) ? resolve() : setTimeout(look, 20));
        look();
      });
      window.cancelVideo();
      return run;
    }, HOLD);
    assert.equal(result.ok, false);
    assert.match(result.reason, /cancelled/);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(downloads, 0);
  });

  await t.test('what cannot be made is refused with the reason', async () => {
    const cases = [
      [{ size: '640x480' }, /no video size 640x480/],
      [{ fps: 25 }, /no frame rate 25/],
      [{ hold: -1 }, /no hold of -1/],
      [{ exe: 'not a program' }, /not the page's program/],
      [{ mod: 'none' }, /no music module/],
    ];
    for (const [options, reason] of cases) {
      const result = await page.evaluate(async ([o]) => {
        const fixed = { ...o };
        if (fixed.exe) fixed.exe = new TextEncoder().encode(fixed.exe);
        if (fixed.mod) fixed.mod = new Uint8Array(0);
        try {
          await TovraVideo.makeInvitationVideo({ exe: new Uint8Array(8), mod: new Uint8Array(8), ...fixed });
          return 'made';
        } catch (e) {
          return e.message;
        }
      }, [options]);
      assert.match(result, reason, JSON.stringify(options));
    }
  });

  await t.test('a show that stops is told with the program\'s own message', async () => {
    // The module is read when the mixing rate is chosen; this one cannot be.
    const exe = fs.readFileSync(path.join(webBuild, 'tovrainv.exe'));
    const result = await page.evaluate(async ([p, m]) => {
      const bytes = (s) => Uint8Array.from(atob(s), (c) => c.charCodeAt(0));
      try {
        await TovraVideo.makeInvitationVideo({ exe: bytes(p), mod: bytes(m), hold: 0 });
        return 'made';
      } catch (e) {
        return e.message;
      }
    }, [exe.toString('base64'), Buffer.from('not a module').toString('base64')]);
    assert.equal(result, 'the show stopped with status 1: tovra.mod: the module cannot be opened or read');
  });

  assert.deepEqual(log.errors, []);
  // The Worker's script is read from a blob: URL, which is the page's own memory.
  assert.deepEqual(log.requests.filter((r) => !/^GET blob:/.test(r)), [], 'the page makes no request');
});

test('Firefox ESR makes the video where its WebCodecs can encode, or says it cannot', { timeout: 600000 }, async (t) => {
  const dir = outputDir('video-firefox');
  const file = writeVideoPage(dir);
  const firefox = await openFirefoxShow(`file://${file}`);
  t.after(() => firefox.close());
  const support = await firefox.page.evaluate(() => TovraVideo.videoSupport({ size: '720x540', fps: 30 }));
  if (!support.ok) {
    assert.match(support.reason, /cannot encode/);
    const made = await firefox.page.evaluate(() => window.makeVideo({ hold: 0 }));
    assert.equal(made.ok, false);
    assert.equal(made.reason, support.reason);
    t.diagnostic(`Firefox: ${support.reason}`);
    return;
  }
  // Without holds: Firefox encodes at about real time.
  const ref = captureReference(0);
  const made = await firefox.page.evaluate(() => window.makeVideo({ size: '720x540', fps: 30, hold: 0 }));
  assert.ok(made.ok, made.reason);
  const video = path.join(dir, `invitation.${made.extension}`);
  fs.writeFileSync(video, Buffer.from(await firefox.page.evaluate(() => window.videoBase64()), 'base64'));
  checkStreams(video, ref.video);
  const pictures = checkPictures(video, ref, dir);
  const music = checkMusic(video, ref);
  t.diagnostic(`Firefox: ${made.type}, ${made.bytes} bytes in ${made.seconds.toFixed(1)} s; ` +
    `PSNR ${Object.entries(pictures).map(([m, db]) => `${m} ${db.toFixed(1)}`).join(', ')}; music r=${music.r.toFixed(4)}`);
  assert.deepEqual((await firefox.log()).errors, []);
});
