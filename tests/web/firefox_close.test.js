'use strict';
// Does the installed Firefox still freeze a page that ends its AudioContext near the frame
// waits a program makes? pages/audio-close.html tries each way of ending (a close while a
// frame is awaited, a close from the worklet's last message, outputLatency read there or
// while it plays) in several Firefoxes at once, as the whole suite loads the machine. This reports
// what it finds and fails only when it cannot try: a freeze is the engine's, and the
// invitation's page is built never to meet it (every close waits out a frame wait, and
// outputLatency is never read).
const test = require('node:test');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const { openFirefoxShow, findFirefox } = require('./lib/bidi');
const { startPulse } = require('./lib/services');

const PAGE = pathToFileURL(path.join(__dirname, 'pages', 'audio-close.html')).href;
const TRIALS = (process.env.TOVRA_CLOSE_TRIALS || 'closeDuringFrameWait,closeAtEnded,outputLatencyAtEnded,outputLatencyWhilePlaying').split(',');
const FIREFOXES = Number(process.env.TOVRA_CLOSE_FIREFOXES || 3);
const ROUNDS = Number(process.env.TOVRA_CLOSE_ROUNDS || 8);
const ANSWER_SECONDS = 60; // a trial that has not answered by then froze the page

// One trial in one Firefox: { answered, result, seconds }.
async function tryOnce(trial, pulse) {
  const show = await openFirefoxShow(PAGE, { env: pulse.env });
  try {
    await show.page.waitForFunction(() => document.documentElement.dataset.ready === '1', null, { timeout: 30000 });
    const started = Date.now();
    const run = show.page.evaluate(([name, rounds]) => window.AudioCloseTrials[name](rounds), [trial, ROUNDS]);
    let timer = null;
    const late = new Promise((resolve) => {
      timer = setTimeout(() => resolve('frozen'), ANSWER_SECONDS * 1000);
    });
    const outcome = await Promise.race([run.then((result) => ({ result }), (error) => ({ error: error.message })), late]);
    clearTimeout(timer);
    run.catch(() => {});
    const seconds = (Date.now() - started) / 1000;
    return outcome === 'frozen' ? { answered: false, seconds } : { answered: !outcome.error, ...outcome, seconds };
  } finally {
    await show.close();
  }
}

test('whether the installed Firefox freezes a page that closes its audio near frame waits', { timeout: 900000 }, async (t) => {
  const version = execFileSync(findFirefox(), ['--version'], { encoding: 'utf8' }).trim();
  const pulse = await startPulse();
  t.after(() => pulse.stop());
  for (const trial of TRIALS) {
    const outcomes = await Promise.all(Array.from({ length: FIREFOXES }, () => tryOnce(trial, pulse)));
    const frozen = outcomes.filter((o) => !o.answered);
    t.diagnostic(`${version}, ${trial}, ${FIREFOXES} at once, ${ROUNDS} rounds each: ` +
      (frozen.length ? `FROZE in ${frozen.length} of ${FIREFOXES}` : 'no freeze') +
      `; ${JSON.stringify(outcomes)}`);
  }
});
