'use strict';
// The page stays light: it carries libopenmpt once, in the music's mixer, with only the
// ProTracker family's loader, and the whole file stays under the size an invitation opened on
// a phone on a slow mobile link can afford.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const zlib = require('node:zlib');
const { pageFile } = require('./lib/reference');

// About 0.1 s more on a slow link for every 100 KB, and every megabyte of WebAssembly more to
// compile before the dialogue: the page with its one mixer is some 0.9 MB, a second copy of
// libopenmpt or its other formats' loaders would take it well past this.
const MostPageBytes = 1000000;

// libopenmpt's own code names itself in dozens of strings (its exceptions, its version and
// metadata keys); the program's own code never does.
const libraryMark = /openmpt/i;
// The ProTracker loader's name for a module it cannot place, and names that only other
// formats' loaders give.
const protrackerLoader = 'Generic ProTracker or compatible';
const otherLoaders = ['Impulse Tracker', 'FastTracker', 'Extended Module'];

// The payloads of the page's one TovraFiles line: the program's WebAssembly image (the front
// of its own file) and the mixer's WebAssembly.
function payloads(html) {
  const line = /var TovraFiles = \{ imageSize: (\d+), exe: "([^"]*)", mod: "([^"]*)", mix: "([^"]*)"/.exec(html);
  assert.ok(line, 'the page has no TovraFiles line');
  const unpack = (base64) => zlib.gunzipSync(Buffer.from(base64, 'base64'));
  return { image: unpack(line[2]).subarray(0, Number(line[1])), mixer: unpack(line[4]) };
}

const html = fs.readFileSync(pageFile, 'utf8');
const { image, mixer } = payloads(html);
const text = (bytes) => bytes.toString('latin1');

test('the page is light enough for a phone on a slow link', () => {
  const size = fs.statSync(pageFile).size;
  assert.ok(size <= MostPageBytes, `the page is ${size} bytes, over ${MostPageBytes}`);
});

test('the program carries no libopenmpt: only the mixer does', () => {
  assert.doesNotMatch(text(image), libraryMark, "the program's WebAssembly holds libopenmpt's code");
  assert.match(text(mixer), libraryMark, "the mixer's WebAssembly holds no libopenmpt");
});

test("the mixer's libopenmpt reads ProTracker modules and no other format", () => {
  assert.ok(text(mixer).includes(protrackerLoader), 'the ProTracker loader is missing');
  for (const name of otherLoaders) {
    assert.ok(!text(mixer).includes(name), `the mixer holds another format's loader ("${name}")`);
  }
});
