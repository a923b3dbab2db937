'use strict';
// The page's script is nine files joined in one scope (hosts/web/page/, in the order
// hosts/web/CMakeLists.txt gives): each holds one name of that scope, and every member that
// one part, or the host's C++ through its EM_JS, calls on another is there. A call that is
// not would fail only when the page comes to it, which for a stop or a refused sound is
// seldom.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const webDir = path.join(__dirname, '..', '..', 'hosts', 'web');
const pageDir = path.join(webDir, 'page');
const cmake = fs.readFileSync(path.join(webDir, 'CMakeLists.txt'), 'utf8');
const order = /set\(PAGE_SCRIPTS ([^)]*)\)/.exec(cmake);
const files = order[1].trim().split(/\s+/).map((name) => `${name}.js`);
const sources = new Map(files.map((file) => [file, fs.readFileSync(path.join(pageDir, file), 'utf8')]));
// What the page's shell and the glue give the script, not one of its parts.
const notParts = new Set(['TovraFiles', 'TovraMixerGlue', 'TovraWorkletSource', 'TovraMixModule']);

// Anything at all, for the browser's objects the parts touch as they load.
function anything() {
  const f = function () {};
  return new Proxy(f, {
    get: (target, key) => (key === Symbol.toPrimitive ? () => 0 : key === 'then' ? undefined : anything()),
    set: () => true,
    apply: () => anything(),
    construct: () => anything(),
  });
}

test('every file of the page is joined into it, in the build', () => {
  assert.deepEqual(files.slice().sort(), fs.readdirSync(pageDir).filter((f) => f.endsWith('.js')).sort());
});

test('each part holds one name of the page scope', () => {
  for (const [file, source] of sources) {
    const names = [...source.matchAll(/^(?:var|let|const|function|class|async function)\s+(\w+)/gm)].map((m) => m[1]);
    assert.equal(names.length, 1, `${file} holds ${names.join(', ')}`);
    assert.match(names[0], /^Tovra[A-Z]/, `${file}'s name`);
  }
});

test("every member a part or the host's C++ calls on a part is there", () => {
  const scope = { console, Math, Promise, Set, Object, Number, Uint8Array, Error, RegExp, Module: {} };
  for (const name of ['document', 'window', 'performance', 'location', 'navigator']) scope[name] = anything();
  vm.createContext(scope);
  for (const [file, source] of sources) {
    vm.runInContext(source, scope, { filename: file });
  }
  const callers = [...sources];
  for (const file of fs.readdirSync(webDir).filter((f) => /\.(cpp|h)$/.test(f))) {
    callers.push([file, fs.readFileSync(path.join(webDir, file), 'utf8')]);
  }
  let calls = 0;
  for (const [file, source] of callers) {
    for (const [, name, member] of source.matchAll(/\b(Tovra[A-Z]\w*)\.(\w+)/g)) {
      if (notParts.has(name)) continue;
      assert.ok(scope[name], `${file} calls ${name}.${member}, and no part is ${name}`);
      assert.ok(member in scope[name], `${file} calls ${name}.${member}, which ${name} does not have`);
      calls++;
    }
  }
  assert.ok(calls > 0, 'no call between the parts was found');
});
