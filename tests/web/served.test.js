'use strict';
// The file as it is put on a static web server: it plays from there too and asks the server
// for nothing but itself. And it stays one small file.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const { pageFile, outputDir, capture, framePath } = require('./lib/reference');
const { launch, openShow, awaitState, pressAndAwait } = require('./lib/browser');
const { readPng } = require('./lib/png');
const { comparePage, describeDifference } = require('./lib/compare');

const LIMIT = 3 * 1024 * 1024;

test('the file is under 3 MB', () => {
  const { size } = fs.statSync(pageFile);
  assert.ok(size < LIMIT, `${pageFile} is ${size} bytes, the limit is ${LIMIT}`);
});

// Serves the page at /tovrainv.html on 127.0.0.1 (a port of the system's choosing) and keeps
// every request; anything else is 404.
async function serve(file) {
  const body = fs.readFileSync(file);
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(`${request.method} ${request.url}`);
    if (request.method === 'GET' && request.url === '/tovrainv.html') {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': body.length });
      response.end(body);
    } else {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found\n');
    }
  });
  server.headersTimeout = 10000;
  server.requestTimeout = 30000;
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const close = () =>
    new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    });
  return { url: `http://127.0.0.1:${server.address().port}/tovrainv.html`, requests, close };
}

test('served over HTTP, it plays with one request', { timeout: 120000 }, async (t) => {
  const dir = outputDir('served');
  const recording = capture('served', 'n,esc', { frames: true, prescale: '960x720' });
  const server = await serve(pageFile);
  t.after(server.close);
  const browser = await launch();
  t.after(() => browser.close());
  const reference = await recording;
  assert.equal(reference.exit, 0, `the capture tool ended with ${reference.exit}: ${reference.stderr}`);

  const { page, log } = await openShow(browser, server.url);
  for (const [what, press, key] of [
    ['dialogue', null, 0],
    ['page-1', 'n', 1],
  ]) {
    if (press) await pressAndAwait(page, press);
    else await awaitState(page, 'key', { timeout: 30000 });
    const { frame, cursor } = reference.trace.keys[key];
    const result = await comparePage(page, readPng(framePath(reference, frame)), { cursor, dir, name: what });
    assert.equal(result.differing, 0, `${what}: ${describeDifference(result)}`);
  }
  await page.context().close();
  assert.deepEqual(server.requests, ['GET /tovrainv.html'], 'requests the server saw');
  assert.deepEqual(log.requests, [], 'requests besides the page');
  assert.deepEqual(log.errors, [], 'page errors and console errors');
});
