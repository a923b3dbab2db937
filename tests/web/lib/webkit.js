'use strict';
// WebKitGTK from the system: its WebDriver (WebKitWebDriver) starting MiniBrowser in
// automation mode, in a real window on the X server it is given. The driver speaks classic
// WebDriver over HTTP, which has no way to run a script before the page's own: INIT scripts
// run as soon as the page has loaded, before any key reaches it. Nor does it report the
// console (and MiniBrowser writes none of an automation session's to its output), so the
// page's console and its uncaught errors are watched from then on by a script of ours.
const fs = require('node:fs');
const path = require('node:path');
const { which, startGroup, until, freePort } = require('./services');
const { DrivenPage } = require('./driven');

// MiniBrowser ships inside the WebKitGTK library's package, not on PATH.
function findMiniBrowser() {
  if (process.env.MINIBROWSER) return process.env.MINIBROWSER;
  for (const dir of ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib64', '/usr/lib']) {
    for (const api of ['webkit2gtk-4.1', 'webkitgtk-6.0', 'webkit2gtk-4.0']) {
      const candidate = path.join(dir, api, 'MiniBrowser');
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('MiniBrowser not found (Debian ships it in libwebkit2gtk-4.1-0; or set $MINIBROWSER)');
}

function findDriver() {
  const found = process.env.WEBKIT_WEBDRIVER || which('WebKitWebDriver');
  if (!found) throw new Error('WebKitWebDriver not found on PATH (tools/install-deps.sh installs webkit2gtk-driver)');
  return found;
}

// One classic WebDriver command: resolves to its value, rejects with the driver's error.
async function command(base, method, route, body) {
  const response = await fetch(`${base}${route}`, {
    method,
    headers: { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (!response.ok || (reply.value && reply.value.error)) {
    const { error, message } = reply.value || {};
    throw new Error(`WebDriver ${method} ${route}: ${error || response.status}: ${message || ''}`);
  }
  return reply.value;
}

// Runs in the page: what it says on the console as an error or a warning, and what it
// throws and nobody catches, from now on, kept in window.__tovraConsole.
function consoleWatch() {
  const log = { errors: [], warnings: [] };
  window.__tovraConsole = log;
  const text = (args) => args.map((a) => (a instanceof Error ? a.message : String(a))).join(' ');
  for (const [method, list] of [['error', log.errors], ['warn', log.warnings]]) {
    const original = console[method];
    console[method] = function (...args) {
      list.push(`console.${method}: ${text(args)}`);
      return original.apply(this, args);
    };
  }
  window.addEventListener('error', (event) => log.errors.push(`page error: ${event.message}`));
  window.addEventListener('unhandledrejection', (event) => log.errors.push(`unhandled rejection: ${text([event.reason])}`));
}

// Starts WebKitWebDriver and MiniBrowser on DISPLAY with ENV added to their environment,
// the page's viewport WIDTH x HEIGHT; resolves to { page, log, screenshot, close } once URL has
// loaded and each INIT script ({ fn, arg }) has run in it. LOG() resolves to { errors, warnings }
// from the console since then.
async function openWebKitShow(url, { display, env = {}, viewport = { width: 960, height: 720 }, init = [] } = {}) {
  const port = await freePort();
  const driver = startGroup(findDriver(), [`--port=${port}`, '--host=127.0.0.1'], {
    env: { ...process.env, DISPLAY: display, ...env },
  });
  const base = `http://127.0.0.1:${port}`;
  let session = null;
  const close = async () => {
    if (session) {
      const ended = command(base, 'DELETE', `/session/${session}`).catch(() => {});
      await Promise.race([ended, new Promise((r) => setTimeout(r, 5000))]);
    }
    await driver.stop();
  };
  try {
    await until(
      async () => {
        if (driver.child.exitCode !== null) throw new Error(`WebKitWebDriver ended at once: ${driver.log()}`);
        return command(base, 'GET', '/status').then(
          (v) => v.ready !== false,
          () => false,
        );
      },
      20000,
      'WebKitWebDriver to answer',
    );
    const created = await command(base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': {
            binary: findMiniBrowser(),
            args: ['--automation'],
          },
        },
      },
    });
    session = created.sessionId;
    const route = (tail) => `/session/${session}${tail}`;
    await command(base, 'POST', route('/timeouts'), { script: 60000 });
    const run = async (source) => {
      const script =
        'const done = arguments[arguments.length - 1];' +
        `Promise.resolve().then(() => ${source}).then((json) => done({ json }), (e) => done({ error: String(e && e.stack || e) }));`;
      const reply = await command(base, 'POST', route('/execute/async'), { script, args: [] });
      if (reply.error) throw new Error(`in the page: ${reply.error}`);
      return reply.json;
    };
    // The window's frame and toolbar are outside the page: grow the window by what it lacks.
    // The page sees a new size only some time after the driver has answered (over a second on
    // a loaded machine of two cores, where a fixed 200 ms left the toolbar's 38 px off the
    // page's height), so each step is taken from a size that has moved and then held.
    const inner = async () => JSON.parse(await run('JSON.stringify([window.innerWidth, window.innerHeight])'));
    const settled = async (from) => {
      let last = await inner();
      let since = Date.now();
      const end = since + 10000;
      while (Date.now() < end && ((from && last.join() === from.join()) || Date.now() - since < 300)) {
        await new Promise((r) => setTimeout(r, 50));
        const now = await inner();
        if (now.join() !== last.join()) [last, since] = [now, Date.now()];
      }
      return last;
    };
    await command(base, 'POST', route('/window/rect'), { x: 0, y: 0, width: viewport.width, height: viewport.height });
    await command(base, 'POST', route('/url'), { url });
    let size = await settled(null);
    for (let attempt = 0; attempt < 5 && (size[0] !== viewport.width || size[1] !== viewport.height); attempt++) {
      const rect = await command(base, 'GET', route('/window/rect'));
      await command(base, 'POST', route('/window/rect'), {
        width: rect.width + viewport.width - size[0],
        height: rect.height + viewport.height - size[1],
      });
      size = await settled(size);
    }
    if (size[0] !== viewport.width || size[1] !== viewport.height) {
      throw new Error(`the page is ${size.join('x')}, not ${viewport.width}x${viewport.height}, after five resizes of its window`);
    }
    for (const { fn, arg } of [{ fn: consoleWatch }, ...init]) await run(`JSON.stringify((${fn.toString()})(${JSON.stringify(arg)}) ?? null)`);
    const page = new DrivenPage({
      run,
      async keys(values) {
        const actions = [];
        for (const value of values) actions.push({ type: 'keyDown', value }, { type: 'keyUp', value });
        await command(base, 'POST', route('/actions'), { actions: [{ type: 'key', id: 'keyboard', actions }] });
      },
    });
    const log = () => page.evaluate(() => window.__tovraConsole);
    // The viewport as the user sees it, as PNG bytes.
    const screenshot = async () => Buffer.from(await command(base, 'GET', route('/screenshot')), 'base64');
    return { page, log, screenshot, close, output: driver.log };
  } catch (error) {
    await close();
    throw error;
  }
}

module.exports = { findMiniBrowser, openWebKitShow };
