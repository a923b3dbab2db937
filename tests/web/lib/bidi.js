'use strict';
// Firefox ESR from the system, driven over WebDriver BiDi, the protocol it speaks itself on
// --remote-debugging-port: a fresh profile, one tab, scripts run in the page before its own,
// console messages and uncaught errors kept, keys typed as the user types them.
const fs = require('node:fs');
const path = require('node:path');
const WebSocket = require('ws');
const { which, startGroup, temporaryDir, until } = require('./services');
const { DrivenPage } = require('./driven');

// The browser the system has: $FIREFOX, else firefox-esr (or firefox) on PATH.
function findFirefox() {
  if (process.env.FIREFOX) return process.env.FIREFOX;
  const found = which('firefox-esr') || which('firefox');
  if (!found) throw new Error('firefox-esr not found on PATH (tools/install-deps.sh installs it; or set $FIREFOX)');
  return found;
}

// The network is closed: these keep Firefox from trying it on its own account, and from
// greeting a new profile.
const PREFS = {
  'app.update.disabledForTesting': true,
  'browser.aboutwelcome.enabled': false,
  'browser.newtabpage.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'browser.shell.checkDefaultBrowser': false,
  'browser.startup.homepage_override.mstone': 'ignore',
  'datareporting.policy.dataSubmissionEnabled': false,
  'extensions.update.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'toolkit.telemetry.reportingpolicy.firstRun': false,
};

// A BiDi connection: send(method, params) resolves to the command's result; events go to
// the listeners of on(method, listener).
class BidiConnection {
  constructor(socket) {
    this.socket = socket;
    this.next = 1;
    this.waiting = new Map();
    this.listeners = new Map();
    socket.on('message', (data) => this.receive(JSON.parse(data.toString())));
    socket.on('close', () => {
      for (const { reject, method } of this.waiting.values()) reject(new Error(`the browser closed the connection during ${method}`));
      this.waiting.clear();
    });
  }

  static open(url) {
    return new Promise((resolve, reject) => {
      const socket = new WebSocket(url, { perMessageDeflate: false, maxPayload: 1 << 30 });
      socket.once('open', () => resolve(new BidiConnection(socket)));
      socket.once('error', reject);
    });
  }

  receive(message) {
    if (message.id !== undefined) {
      const waiter = this.waiting.get(message.id);
      if (!waiter) return;
      this.waiting.delete(message.id);
      if (message.type === 'error') waiter.reject(new Error(`${waiter.method}: ${message.error}: ${message.message}`));
      else waiter.resolve(message.result);
    } else if (message.method) {
      for (const listener of this.listeners.get(message.method) || []) listener(message.params);
    }
  }

  send(method, params = {}) {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, method });
      this.socket.send(JSON.stringify({ id, method, params }));
    });
  }

  on(method, listener) {
    if (!this.listeners.has(method)) this.listeners.set(method, []);
    this.listeners.get(method).push(listener);
  }

  close() {
    this.socket.close();
  }
}

// Starts Firefox headless with ENV added to its environment (a sound server, say) and a
// viewport of WIDTH x HEIGHT CSS pixels; resolves to { page, log, screenshot, close } once it has
// opened URL, with each INIT script ({ fn, arg }: a function and its JSON-able argument) run in the
// page before the page's own scripts. LOG() resolves to { errors, warnings } from the console.
async function openFirefoxShow(url, { env = {}, viewport = { width: 960, height: 720 }, init = [] } = {}) {
  const profileDir = temporaryDir('tovrainv-firefox-');
  const profile = profileDir.dir;
  const prefs = Object.entries(PREFS).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});\n`);
  fs.writeFileSync(path.join(profile, 'user.js'), prefs.join(''));
  const browser = startGroup(
    findFirefox(),
    ['--headless', '--no-remote', '--new-instance', '--profile', profile, '--remote-debugging-port', '0', 'about:blank'],
    { env: { ...process.env, HOME: profile, MOZ_CRASHREPORTER_DISABLE: '1', ...env } },
  );
  let connection = null;
  const close = async () => {
    if (connection) {
      await Promise.race([connection.send('browser.close').catch(() => {}), new Promise((r) => setTimeout(r, 3000))]);
      connection.close();
    }
    await browser.stop();
    profileDir.remove();
  };
  try {
    const address = await until(
      () => {
        const found = /WebDriver BiDi listening on (ws:\/\/[^\s]+)/.exec(browser.log());
        if (!found && browser.child.exitCode !== null) throw new Error(`Firefox ended at once: ${browser.log()}`);
        return found && found[1];
      },
      60000,
      'Firefox to open its WebDriver BiDi port',
    );
    connection = await BidiConnection.open(`${address.replace(/\/$/, '')}/session`);
    await connection.send('session.new', { capabilities: { alwaysMatch: { acceptInsecureCerts: false } } });
    const log = { errors: [], warnings: [] };
    connection.on('log.entryAdded', (entry) => {
      const where = entry.source?.context ? '' : ' (not in the page)';
      const line = `${entry.type === 'javascript' ? 'page error' : `console.${entry.method || entry.level}`}: ${entry.text}${where}`;
      if (entry.level === 'error') log.errors.push(line);
      else if (entry.level === 'warn') log.warnings.push(line);
    });
    await connection.send('session.subscribe', { events: ['log.entryAdded'] });
    for (const { fn, arg } of init) {
      await connection.send('script.addPreloadScript', {
        functionDeclaration: `() => (${fn.toString()})(${JSON.stringify(arg)})`,
      });
    }
    const { contexts } = await connection.send('browsingContext.getTree', {});
    const context = contexts[0].context;
    await connection.send('browsingContext.setViewport', { context, viewport });
    await connection.send('browsingContext.navigate', { context, url, wait: 'complete' });
    const driver = {
      async run(source) {
        const reply = await connection.send('script.evaluate', {
          expression: source,
          target: { context },
          awaitPromise: true,
          resultOwnership: 'none',
        });
        if (reply.type === 'exception') throw new Error(`in the page: ${reply.exceptionDetails.text}`);
        return reply.result.value;
      },
      async keys(values) {
        const actions = [];
        for (const value of values) actions.push({ type: 'keyDown', value }, { type: 'keyUp', value });
        await connection.send('input.performActions', { context, actions: [{ type: 'key', id: 'keyboard', actions }] });
      },
    };
    // The viewport as the user sees it, as PNG bytes.
    const screenshot = async () =>
      Buffer.from((await connection.send('browsingContext.captureScreenshot', { context })).data, 'base64');
    return { page: new DrivenPage(driver), log: async () => log, screenshot, close, output: browser.log };
  } catch (error) {
    await close();
    throw error;
  }
}

module.exports = { findFirefox, openFirefoxShow, BidiConnection };
