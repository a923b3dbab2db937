'use strict';
// What is published names no place of the machine it was built on: neither the pages (their
// text and every payload packed inside them) nor the window's program holds the path of the
// checkout or of a build directory. Nor does the video maker that the maker page carries.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { repoRoot, nativeBuild, webBuild, pageFile } = require('./lib/reference');

// The places, as given and as the file system resolves them, each with its trailing slash so
// that a short checkout path cannot match an unrelated word.
const places = [...new Set([repoRoot, nativeBuild, webBuild].flatMap((dir) => {
  const real = fs.existsSync(dir) ? fs.realpathSync(dir) : dir;
  return [dir, real].map((p) => p.replace(/\/*$/, '/'));
}))];

// The page's text, then every payload it carries as a base64 string: gzip-packed ones
// unpacked, the rest (the favicon) as they are.
function pageParts(html) {
  const parts = [{ name: 'the page', bytes: Buffer.from(html, 'utf8') }];
  for (const [, text] of html.matchAll(/([A-Za-z0-9+/]{200,}={0,2})/g)) {
    const bytes = Buffer.from(text, 'base64');
    const gzip = bytes[0] === 0x1f && bytes[1] === 0x8b;
    parts.push({
      name: `a ${bytes.length}-byte payload`,
      bytes: gzip ? zlib.gunzipSync(bytes) : bytes,
    });
  }
  return parts;
}

function assertNoPlace(parts) {
  for (const { name, bytes } of parts) {
    for (const place of places) {
      const at = bytes.indexOf(place, 0, 'latin1');
      assert.equal(at, -1, `${name} holds ${place} at byte ${at}`);
    }
  }
}

// The invitation page and the maker page (which carries the invitation page's payloads and
// its own WebAssembly).
for (const file of [pageFile, path.join(webBuild, 'tovrainv-maker.html')]) {
  test(`${path.basename(file)} holds no path of the checkout or its builds`, () => {
    const parts = pageParts(fs.readFileSync(file, 'latin1'));
    // The program's own file and the module at the least: a page whose payloads were missed
    // would pass for the wrong reason.
    assert.ok(parts.length >= 3, `only ${parts.length - 1} payloads found in ${file}`);
    assertNoPlace(parts);
  });
}

test('the video maker holds no path of the checkout or its builds', () => {
  const file = path.join(webBuild, 'tovrainv-video.js');
  const parts = pageParts(fs.readFileSync(file, 'latin1'));
  assert.ok(parts.length >= 2, `the run's WebAssembly was not found in ${file}`);
  assertNoPlace(parts);
});

test('the window program holds no path of the checkout or its builds', () => {
  const file = path.join(nativeBuild, 'tovrainv.exe');
  assertNoPlace([{ name: file, bytes: fs.readFileSync(file) }]);
});
