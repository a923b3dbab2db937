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

// The text cursor blinks on the monitor's own clock, which counts refreshes: the browser
// refreshes at its display's rate, the recording at the VGA's, so at the same moment they
// may show it in opposite phases. The box of the cell under the cursor in a 960x720 frame
// (80x25 cells of 9x16 on 720x400 scan-out, stretched linearly, so one pixel more around).
function cursorBox(cursor, frame) {
  if (!cursor) return null;
  const sx = frame.width / 720;
  const sy = frame.height / 400;
  return {
    x0: Math.floor(cursor.column * 9 * sx) - 1,
    x1: Math.ceil((cursor.column + 1) * 9 * sx) + 1,
    y0: Math.floor(cursor.row * 16 * sy) - 1,
    y1: Math.ceil((cursor.row + 1) * 16 * sy) + 1,
  };
}

// Compares CANVAS with FRAME at (X, Y); pixels of the cell under CURSOR (a text screen's,
// or null) may differ. Returns { differing, inPicture, inBars, spared, total, files }, files
// listing what was written to DIR as NAME-*.png when anything differs.
function compareWithFrame(canvas, frame, { x = 0, y = 0, cursor = null, dir, name }) {
  const { width, height } = canvas;
  const expected = expectedCanvas(frame, width, height, x, y);
  const diff = Buffer.alloc(width * height * 4);
  const box = cursorBox(cursor, frame);
  let inPicture = 0;
  let inBars = 0;
  let spared = 0;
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
      } else if (box && px - x >= box.x0 && px - x < box.x1 && py - y >= box.y0 && py - y < box.y1) {
        diff[i] = diff[i + 1] = 255; // yellow: the cursor's cell
        diff[i + 2] = 0;
        spared++;
      } else {
        diff[i] = 255; // red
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
  return { differing, inPicture, inBars, spared, total: width * height, files };
}

// One line for an assertion message.
function describeDifference(result) {
  return (
    `${result.differing} of ${result.total} pixels differ ` +
    `(${result.inPicture} in the picture, ${result.inBars} in the bars; ` +
    `${result.spared} more in the text cursor's cell, which may blink differently)` +
    (result.files.length ? `; see ${result.files.join(', ')}` : '')
  );
}

// Reads the canvas of PAGE and compares it with FRAME (options as compareWithFrame's);
// the result carries the canvas too.
async function comparePage(page, frame, options) {
  const canvas = await readCanvas(page);
  return { ...compareWithFrame(canvas, frame, options), canvas };
}

module.exports = { expectedCanvas, compareWithFrame, describeDifference, comparePage };
