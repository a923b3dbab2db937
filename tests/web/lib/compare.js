'use strict';
// The page's picture held to the capture tool's frames, in two checks:
//
// - comparePage(page, frame, options): the canvas's backing store, as the page put it, equals
//   FRAME exactly. FRAME is the capture tool's frame at the whole pre-scale for the page's
//   device-pixel size: capture(name, keys, { prescale: `${W}x${H}` }) with W x H the
//   viewport times its device pixel ratio (720x400 for the text screen and 960x400 for the
//   graphics modes at 960x720).
// - compareScreen(page, frame, options): what the browser composited (a screenshot at device
//   pixels: the canvas stretched onto the 4:3 rectangle by the browser's linear filter, and
//   the black bars) equals FRAME, the capture tool's frame at the viewport's device-pixel
//   size (capture(name, keys, { size: `${W}x${H}` }), the frame scaler's own linear filter
//   and bars; the page's hint and controls left out), within TOLERANCE levels in every
//   channel of every pixel. Headless Chromium's filter stays within 2 of ours at 1x, 2x and
//   3x (its weights are rounded otherwise), so the default tolerance is 2; one wrong text
//   cell or one wrong scan-out pixel of a picture is off by far more.
//
// Options of both: cursor (a text screen's cursor cell { row, column }, or null: its pixels
// may differ, as the browser and the recording may show it in opposite blink phases), dir
// and name (where NAME-page.png, NAME-expected.png and NAME-diff.png go when anything
// differs), and for compareScreen tolerance. Both resolve to { differing, inPicture, inBars,
// spared, total, maxDifference, files } with the image read (canvas or screen) beside it;
// describeDifference(result) says it in one line for an assertion.
const path = require('node:path');
const { writePng, decodePng } = require('./png');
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

// The largest 4:3 rectangle centred in WIDTH x HEIGHT, rounded as the frame scaler rounds.
function fitFourThree(width, height) {
  let w = width;
  let h = height;
  if (width * 3 > height * 4) w = Math.floor((height * 4) / 3);
  else h = Math.floor((width * 3) / 4);
  return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), width: w, height: h };
}

// The box of the cell under the cursor in a picture of WIDTH x HEIGHT at (X, Y) (80x25 cells
// of 9x16 on the 720x400 scan-out, enlarged or stretched linearly, so one pixel more around).
function cursorBox(cursor, { x, y, width, height }) {
  if (!cursor) return null;
  const sx = width / 720;
  const sy = height / 400;
  return {
    x0: x + Math.floor(cursor.column * 9 * sx) - 1,
    x1: x + Math.ceil((cursor.column + 1) * 9 * sx) + 1,
    y0: y + Math.floor(cursor.row * 16 * sy) - 1,
    y1: y + Math.ceil((cursor.row + 1) * 16 * sy) + 1,
  };
}

// Compares IMAGE with FRAME placed at (X, Y) on black (an image of IMAGE's size): a pixel
// differs when a channel is off by more than TOLERANCE. PICTURE is where the picture lies in
// IMAGE (default: where FRAME lies), which tells the bars and the cursor's cell. Returns the
// result described at the top of this file.
function compareWithFrame(image, frame, { x = 0, y = 0, picture = null, cursor = null, tolerance = 0, dir, name }) {
  const { width, height } = image;
  const expected = x === 0 && y === 0 && frame.width === width && frame.height === height
    ? frame
    : expectedCanvas(frame, width, height, x, y);
  const area = picture || { x, y, width: frame.width, height: frame.height };
  const box = cursorBox(cursor, area);
  const diff = Buffer.alloc(width * height * 4);
  let inPicture = 0;
  let inBars = 0;
  let spared = 0;
  let maxDifference = 0;
  for (let py = 0; py < height; py++) {
    for (let px = 0; px < width; px++) {
      const i = (py * width + px) * 4;
      let off = 0;
      for (let c = 0; c < 3; c++) off = Math.max(off, Math.abs(image.rgba[i + c] - expected.rgba[i + c]));
      if (image.rgba[i + 3] !== expected.rgba[i + 3]) off = 255;
      const inBox = box && px >= box.x0 && px < box.x1 && py >= box.y0 && py < box.y1;
      if (!inBox) maxDifference = Math.max(maxDifference, off);
      if (off <= tolerance) {
        const grey = (expected.rgba[i] + expected.rgba[i + 1] + expected.rgba[i + 2]) / 12;
        diff[i] = diff[i + 1] = diff[i + 2] = grey;
      } else if (inBox) {
        diff[i] = diff[i + 1] = 255; // yellow: the cursor's cell
        diff[i + 2] = 0;
        spared++;
      } else {
        diff[i] = 255; // red
        diff[i + 1] = diff[i + 2] = 0;
        const inside = px >= area.x && px < area.x + area.width && py >= area.y && py < area.y + area.height;
        if (inside) inPicture++;
        else inBars++;
      }
      diff[i + 3] = 255;
    }
  }
  const differing = inPicture + inBars;
  const files = [];
  if (differing > 0 && dir && name) {
    for (const [suffix, picture] of [
      ['page', { width, height, rgba: image.rgba }],
      ['expected', expected],
      ['diff', { width, height, rgba: diff }],
    ]) {
      const file = path.join(dir, `${name}-${suffix}.png`);
      writePng(file, picture);
      files.push(file);
    }
  }
  return { differing, inPicture, inBars, spared, total: width * height, maxDifference, tolerance, files };
}

// One line for an assertion message.
function describeDifference(result) {
  if (result.sizeMismatch) return result.sizeMismatch;
  const within = result.tolerance ? ` by more than ${result.tolerance}` : '';
  return (
    `${result.differing} of ${result.total} pixels differ${within} ` +
    `(${result.inPicture} in the picture, ${result.inBars} in the bars; at most by ${result.maxDifference}; ` +
    `${result.spared} more in the text cursor's cell, which may blink differently)` +
    (result.files.length ? `; see ${result.files.join(', ')}` : '')
  );
}

// The backing store of PAGE's canvas against FRAME, exactly (see the top of this file); a
// canvas of another size than FRAME differs everywhere. The result carries the canvas.
async function comparePage(page, frame, options = {}) {
  const canvas = await readCanvas(page);
  if (canvas.width !== frame.width || canvas.height !== frame.height) {
    const total = canvas.width * canvas.height;
    return {
      differing: total, inPicture: total, inBars: 0, spared: 0, total, maxDifference: 255, tolerance: 0,
      files: [], canvas,
      sizeMismatch: `the canvas is ${canvas.width}x${canvas.height}, the frame ${frame.width}x${frame.height}`,
    };
  }
  return { ...compareWithFrame(canvas, frame, { cursor: options.cursor, dir: options.dir, name: options.name }), canvas };
}

// What the screenshot leaves out: the page's hint and controls, which stand in the bars or
// over the picture's foot (the phone tests check where they stand); the picture and the bars
// are what is held to the frame.
const PANELS_HIDDEN = '#hint, #controls { visibility: hidden !important; }';

// PAGE's viewport as the browser composited it, at device pixels (see the top of this file).
// The result carries the screenshot as screen.
async function compareScreen(page, frame, { tolerance = 2, ...options } = {}) {
  const shot = await page.screenshot({ scale: 'device', animations: 'disabled', caret: 'initial', style: PANELS_HIDDEN });
  const screen = decodePng(shot);
  if (screen.width !== frame.width || screen.height !== frame.height) {
    throw new Error(`the screenshot is ${screen.width}x${screen.height}, the frame ${frame.width}x${frame.height}`);
  }
  const picture = fitFourThree(screen.width, screen.height);
  return { ...compareWithFrame(screen, frame, { ...options, picture, tolerance }), screen };
}

module.exports = { expectedCanvas, fitFourThree, compareWithFrame, describeDifference, comparePage, compareScreen };
