'use strict';
// Exact comparison of what the canvas shows with a recorded frame placed in it, the rest
// black; on a difference the page's picture, the expected one and a diff are written.
const path = require('node:path');
const { writePng } = require('./png');
const { readCanvas } = require('./browser');

// The canvas the page should show: FRAME at (X, Y) on opaque black, WIDTH x HEIGHT.
function expectedCanvas(frame, width, height, x, y) {
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 3; i < rgba.length; i += 4) rgba[i] = 255;
  for (let row = 0; row < frame.height; row++) {
    const ty = y + row;
    if (ty < 0 || ty >= height) continue;
    const from = Math.max(0, -x);
    const to = Math.min(frame.width, width - x);
    if (to <= from) continue;
    frame.rgba.copy(rgba, (ty * width + x + from) * 4, (row * frame.width + from) * 4, (row * frame.width + to) * 4);
  }
  return { width, height, rgba };
}

// Compares CANVAS with FRAME at (X, Y); returns { differing, inPicture, inBars, total, files }
// where files lists what was written to DIR as NAME-*.png when anything differs.
function compareWithFrame(canvas, frame, { x = 0, y = 0, dir, name }) {
  const { width, height } = canvas;
  const expected = expectedCanvas(frame, width, height, x, y);
  const diff = Buffer.alloc(width * height * 4);
  let inPicture = 0;
  let inBars = 0;
  for (let py = 0; py < height; py++) {
    for (let px = 0; px < width; px++) {
      const i = (py * width + px) * 4;
      const same =
        canvas.rgba[i] === expected.rgba[i] &&
        canvas.rgba[i + 1] === expected.rgba[i + 1] &&
        canvas.rgba[i + 2] === expected.rgba[i + 2] &&
        canvas.rgba[i + 3] === expected.rgba[i + 3];
      if (same) {
        const grey = (expected.rgba[i] + expected.rgba[i + 1] + expected.rgba[i + 2]) / 12;
        diff[i] = diff[i + 1] = diff[i + 2] = grey;
      } else {
        diff[i] = 255;
        diff[i + 1] = diff[i + 2] = 0;
        const picture = px >= x && px < x + frame.width && py >= y && py < y + frame.height;
        if (picture) inPicture++;
        else inBars++;
      }
      diff[i + 3] = 255;
    }
  }
  const differing = inPicture + inBars;
  const files = [];
  if (differing > 0 && dir && name) {
    for (const [suffix, image] of [
      ['page', { width, height, rgba: canvas.rgba }],
      ['expected', expected],
      ['diff', { width, height, rgba: diff }],
    ]) {
      const file = path.join(dir, `${name}-${suffix}.png`);
      writePng(file, image);
      files.push(file);
    }
  }
  return { differing, inPicture, inBars, total: width * height, files };
}

// One line for an assertion message.
function describeDifference(result) {
  return (
    `${result.differing} of ${result.total} pixels differ ` +
    `(${result.inPicture} in the picture, ${result.inBars} in the bars)` +
    (result.files.length ? `; see ${result.files.join(', ')}` : '')
  );
}

// Reads the canvas of PAGE until it equals FRAME at (X, Y), for up to WITHIN ms: a text
// screen's cursor blinks on its own while the program waits, and the recording holds one
// phase of it. Returns the result of the closest reading, its pictures written on failure.
async function awaitPicture(page, frame, { x = 0, y = 0, dir, name, within = 3000 }) {
  const deadline = Date.now() + within;
  let best = null;
  for (;;) {
    const canvas = await readCanvas(page);
    const result = compareWithFrame(canvas, frame, { x, y });
    if (!best || result.differing < best.result.differing) best = { canvas, result };
    if (result.differing === 0 || Date.now() > deadline) break;
    await page.waitForTimeout(40);
  }
  if (best.result.differing === 0) return { ...best.result, canvas: best.canvas };
  return { ...compareWithFrame(best.canvas, frame, { x, y, dir, name }), canvas: best.canvas };
}

module.exports = { expectedCanvas, compareWithFrame, describeDifference, awaitPicture };
