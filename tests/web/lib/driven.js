'use strict';
// A page in a browser driven over WebDriver (classic or BiDi), seen through the few calls
// the Chromium tests make of a playwright page (evaluate, waitForFunction, keyboard.press),
// so the same helpers (lib/browser.js's awaitState and pressAndAwait, lib/compare.js's
// comparePage) read and play it. A driver gives one primitive: run(source), which resolves
// to what the page's expression SOURCE resolves to, as a JSON string.

// The key names the tests use, as WebDriver's key values.
const KEYS = { Space: ' ', Escape: '\uE00C', Enter: '\uE007', Tab: '\uE004', Backspace: '\uE003' };

function keyValue(name) {
  if (KEYS[name]) return KEYS[name];
  if ([...name].length === 1) return name;
  throw new Error(`no WebDriver value for the key "${name}"`);
}

// The page's source for FN called with ARG, resolving to its result as JSON (undefined as null).
function callSource(fn, arg) {
  const call = `(${fn.toString()})(${arg === undefined ? '' : JSON.stringify(arg)})`;
  return `Promise.resolve(${call}).then((v) => JSON.stringify(v === undefined ? null : v))`;
}

class DrivenPage {
  // DRIVER: { run(source) -> JSON string, keys(values: string[]) }.
  constructor(driver) {
    this.driver = driver;
    this.keyboard = { press: (name) => driver.keys([keyValue(name)]) };
  }

  // FN runs in the page with ARG; resolves to its JSON-able result.
  async evaluate(fn, arg) {
    const json = await this.driver.run(callSource(fn, arg));
    return JSON.parse(json);
  }

  // Polls FN(ARG) every POLLING ms until it is truthy; resolves to a handle of that value,
  // rejects after TIMEOUT ms.
  async waitForFunction(fn, arg, { timeout = 30000, polling = 100 } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      const value = await this.evaluate(fn, arg);
      if (value) return { jsonValue: async () => value };
      if (Date.now() > end) throw new Error(`waitForFunction timed out after ${timeout} ms`);
      await new Promise((resolve) => setTimeout(resolve, polling));
    }
  }
}

module.exports = { DrivenPage, keyValue, callSource };
