'use strict';
// The video made in a page: a small test page of our own that carries the web build's video
// maker (tovrainv-video.js) with the program's own file and the module of the built page,
// and makes the video in a browser as the maker page does, saving it as a download.
const fs = require('node:fs');
const path = require('node:path');
const { webBuild, nativeBuild } = require('./reference');

const makerScript = path.join(webBuild, 'tovrainv-video.js');

// Writes the test page into DIR and returns its path. The page's policy lets it start its
// Worker from a blob: URL and nothing else from outside.
function writeVideoPage(dir, { exe = path.join(webBuild, 'tovrainv.exe'), mod = path.join(nativeBuild, 'tovra.mod') } = {}) {
  const inline = (text) => text.replace(/<\/(script)/gi, '<\\/$1');
  const page = `<!doctype html>
<html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline' 'wasm-unsafe-eval'; worker-src blob:">
<title>video maker test</title></head><body>
<script>${inline(fs.readFileSync(makerScript, 'utf8'))}</script>
<script>
const TestFiles = {
  exe: ${JSON.stringify(fs.readFileSync(exe).toString('base64'))},
  mod: ${JSON.stringify(fs.readFileSync(mod).toString('base64'))},
};
const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
window.progress = [];
// Makes the video and saves it as a download; resolves to what happened.
window.makeVideo = async (options = {}) => {
  const controller = new AbortController();
  window.cancelVideo = () => controller.abort();
  const started = performance.now();
  try {
    const { blob, type, extension } = await TovraVideo.makeInvitationVideo({
      exe: bytes(TestFiles.exe), mod: bytes(TestFiles.mod), ...options,
      signal: controller.signal,
      onProgress: (p) => window.progress.push(p),
    });
    const seconds = (performance.now() - started) / 1000;
    window.lastVideo = blob;
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = 'invitation.' + extension;
    document.body.append(a);
    a.click();
    return { ok: true, type, extension, bytes: blob.size, seconds };
  } catch (e) {
    return { ok: false, reason: e.message, seconds: (performance.now() - started) / 1000 };
  }
};
// The video made last as base64, for a driver that takes no downloads.
window.videoBase64 = async () => {
  const bytes = new Uint8Array(await window.lastVideo.arrayBuffer());
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
};
</script></body></html>
`;
  const file = path.join(dir, 'video-maker.html');
  fs.writeFileSync(file, page);
  return file;
}

// Makes the video in PAGE (the test page, loaded) with OPTIONS; resolves to the page's
// answer, with FILE set to where the download was saved.
async function makeVideoIn(page, options, file) {
  const download = page.waitForEvent('download', { timeout: 300000 }).catch(() => null);
  const result = await page.evaluate((o) => window.makeVideo(o), options);
  if (result.ok) {
    const saved = await download;
    if (!saved) throw new Error('the page made its video but saved no download');
    await saved.saveAs(file);
    result.file = file;
  }
  return result;
}

module.exports = { makerScript, writeVideoPage, makeVideoIn };
