// The maker page's "Save as a video": the invitation being made (our own while nothing is
// changed) made into a video by the video maker the page carries (TovraVideo), with its size
// and rate chosen, its progress and time left shown, a Cancel, and the outcome told in a live
// region. Offered only while the invitation is made without faults, and only where the
// browser can encode the chosen size (TovraVideo.videoSupport). Emitted before maker.js.
'use strict';

var TovraMakerVideo = (function () {
  const root = document.documentElement;
  const byId = (id) => document.getElementById(id);
  const HOLD = 5;
  const SMALLEST = { size: '720x540', fps: 30 };

  let made = () => null; // the maker's: { block, module } of the invitation made, or null
  let program = null; // the maker's: the program's file with a block behind it
  let support = null; // videoSupport's answer for the chosen size and rate, once known
  let asked = 0; // of the answers asked for: one for an older choice that ends late is dropped
  let running = null; // { controller } while a video is made

  function tell(text) {
    byId('video-status').textContent = text;
  }

  // The button, the choices and the note as the invitation, the browser and a run stand.
  // Called by maker.js whenever a make starts or ends, and here.
  function refresh() {
    const button = byId('video-save');
    const note = byId('video-note');
    const choices = [byId('video-size'), byId('video-fps')];
    // Where nothing can be encoded at all, there is nothing to choose either.
    const none = support !== null && !support.ok && !support.smallest;
    choices.forEach((c) => (c.disabled = running !== null || none));
    byId('video-cancel').hidden = running === null;
    if (running) {
      root.dataset.video = 'making';
      button.disabled = true;
      button.textContent = 'Making the video...';
      return;
    }
    if (support && !support.ok) {
      button.disabled = true;
      button.textContent = support.smallest ? 'No video at this size and rate' : 'No video in this browser';
      note.textContent = 'No video: ' + support.reason + '.' +
        (support.smallest ? ' At ' + SMALLEST.size.replace('x', ' x ') + ' and ' + SMALLEST.fps + ' frames a second it can be made.' : '');
      root.dataset.video = 'unsupported';
      return;
    }
    button.textContent = 'Save as a video';
    if (!support) {
      button.disabled = true;
      note.textContent = 'Asking the browser for an encoder...';
      root.dataset.video = 'asking';
      return;
    }
    const ready = made() !== null;
    button.disabled = !ready;
    note.textContent = ready ? 'Saves ' + (support.extension === 'mp4' ? 'an MP4' : 'a WebM') + ' file, invitation.' +
      support.extension + '.' :
      'No video while the invitation has things to mend.';
    root.dataset.video = ready ? 'ready' : 'blocked';
  }

  async function ask() {
    const mine = ++asked;
    support = null;
    refresh();
    const choice = { size: byId('video-size').value, fps: +byId('video-fps').value };
    const answer = await TovraVideo.videoSupport(choice);
    // A browser that cannot encode a large video may still encode the smallest: say so.
    if (!answer.ok && (choice.size !== SMALLEST.size || choice.fps !== SMALLEST.fps)) {
      answer.smallest = (await TovraVideo.videoSupport(SMALLEST)).ok;
    }
    if (mine !== asked) return;
    support = answer;
    refresh();
  }

  function seconds(s) {
    if (s < 60) return Math.max(1, Math.round(s)) + ' s';
    const m = Math.floor(s / 60);
    return m + ' min ' + String(Math.round(s - 60 * m)).padStart(2, '0') + ' s';
  }

  function showProgress(p) {
    byId('video-progress').value = p.share;
    const left = p.secondsLeft === null ? 'working out the time left' : 'about ' + seconds(p.secondsLeft) + ' left';
    byId('video-left').textContent = Math.floor(p.share * 100) + '% made, ' + left + '.';
    root.dataset.videoShare = String(p.share);
  }

  function save(blob, name) {
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async function start() {
    const files = made();
    if (running || !files || !support || !support.ok) return;
    const exe = program(files.block);
    const controller = new AbortController();
    running = { controller };
    delete root.dataset.videoShare;
    delete root.dataset.videoOutcome;
    byId('video-progress').value = 0;
    byId('video-left').textContent = 'Starting...';
    byId('video-progress-box').hidden = false;
    tell('Making the video of the invitation...');
    refresh();
    // The button it was started from is disabled now: the focus goes where a key can act.
    byId('video-cancel').focus();
    try {
      const video = await TovraVideo.makeInvitationVideo({
        exe, mod: files.module, size: byId('video-size').value, fps: +byId('video-fps').value,
        hold: HOLD, onProgress: showProgress, signal: controller.signal,
      });
      const name = 'invitation.' + video.extension;
      save(video.blob, name);
      tell('Saved ' + name + ' (' + (video.blob.size / 1048576).toFixed(1) + ' MB).');
      root.dataset.videoOutcome = 'saved';
    } catch (e) {
      tell(controller.signal.aborted ? 'Cancelled: no video was saved.' : 'No video was saved: ' + e.message + '.');
      root.dataset.videoOutcome = controller.signal.aborted ? 'cancelled' : 'failed';
    } finally {
      running = null;
      byId('video-progress-box').hidden = true;
      refresh();
      if (!byId('video-save').disabled) byId('video-save').focus();
    }
  }

  // Called by maker.js once the page is built: MADENOW() gives { block, module } of the
  // invitation made without faults, or null; PROGRAMOF(block) the program's file around it.
  function attach(madeNow, programOf) {
    made = madeNow;
    program = programOf;
    byId('video-save').addEventListener('click', start);
    byId('video-cancel').addEventListener('click', () => running && running.controller.abort());
    byId('video-size').addEventListener('change', ask);
    byId('video-fps').addEventListener('change', ask);
    ask();
  }

  return { attach, refresh };
})();
