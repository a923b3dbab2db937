// The steps: controls, hint and readable text beside the picture. At each key read the
// program's host says which read it is (showStep); the page offers the answers as buttons
// outside the picture, says what to do, and keeps the screen's lines in a live region for
// assistive technology. The panels go where the picture leaves room.
'use strict';

var TovraSteps = (function () {
  const root = document.documentElement;
  const controls = document.getElementById('controls');
  const hint = document.getElementById('hint');
  const reader = document.getElementById('reader');
  const coarse = !!(window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
  const EscWord = 0x011b;
  const EscCharacter = 27; // what the program tests, whatever key gave it
  let step = { kind: 'other', rates: [] };
  let shownStep = '';
  let pageTurned = false;
  let focusOnControls = false;

  const Hints = {
    question: coarse
      ? 'Tap \u201cYes, with music\u201d to see the show with its music, or \u201cNo\u201d.'
      : 'Press Y (or choose \u201cYes, with music\u201d) for the show with music, any other key for none.',
    rate: coarse
      ? 'Choose a mixing rate; the music starts with it.'
      : 'Press 1 to 7 (or choose a rate) for the mixing rate; the music starts with it.',
    page: coarse
      ? 'Tap the picture to turn the page; \u201cEnd\u201d ends the show.'
      : 'Any key turns the page; Esc (or \u201cEnd\u201d) ends the show.',
  };

  // Called by the keydown handler; true when TARGET (anything an event may be sent to: the
  // window, the document, a text node, another script's element) is one of the controls.
  function onControls(target) {
    return typeof Node !== 'undefined' && target instanceof Node && controls.contains(target);
  }

  // Called by the keydown handler; true while the page shows controls.
  function controlsShown() {
    return controls.childElementCount > 0;
  }

  // Called by the taps; the kind of key read the program is at ("other" between them).
  function kind() {
    return step.kind;
  }

  // Called by deliverKey before the program has WORD: the rate in Hz it answers at the rate
  // menu (the program goes by the word's character, its low byte: a keypad digit chooses as
  // the top row's does), 0 for any other word or at any other step.
  function rateOf(word) {
    const character = word & 0xff;
    const answer = step.kind === 'rate' ? step.rates.find((r) => (r.word & 0xff) === character) : null;
    return answer ? answer.hz : 0;
  }

  // Called by showStep; a button that gives WORD, named NAME for assistive technology when
  // its LABEL says less.
  function button(label, word, name) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    if (name) {
      b.setAttribute('aria-label', name);
    }
    b.addEventListener('click', () => TovraInput.deliverKey(word));
    return b;
  }

  // Called at each step and by an answer; BUTTONS become the controls, GROUP names them.
  // FOLLOW: the focus moves to the first of BUTTONS when the last answer was given with a
  // control (from the question to the rates; never onto End, where Enter would end the show).
  function setControls(group, buttons, follow = false) {
    focusOnControls = focusOnControls || controls.contains(document.activeElement);
    controls.replaceChildren(...buttons);
    controls.hidden = buttons.length === 0;
    if (group) {
      controls.setAttribute('aria-label', group);
    } else {
      controls.removeAttribute('aria-label');
    }
    if (buttons.length) {
      if (focusOnControls && follow) {
        buttons[0].focus();
      }
      focusOnControls = false;
    }
  }

  // Called at each step and by an answer; TEXT (none: no hint) beside the picture.
  function setHint(text) {
    hint.textContent = text || '';
    hint.hidden = !text;
  }

  // Called at each step and by an answer; LINES become the live region's paragraphs.
  function setReader(lines) {
    reader.replaceChildren(...lines.map((line) => {
      const p = document.createElement('p');
      p.textContent = line;
      return p;
    }));
  }

  // Called by TovraPage.showStep at every key read (and once at the end, as "other"): KIND,
  // the screen's LINES (one string, a line a row) and at the rate menu its RATES
  // ("word:hz;...").
  function showStep(kind, lines, rates) {
    // The rate menu is read again after every key it ignores: the same step, kept as it is,
    // so the focus stays and a screen reader does not hear the dialogue again.
    const shown = `${kind}\n${rates}\n${lines}`;
    if (shown === shownStep) {
      return;
    }
    shownStep = shown;
    step = {
      kind,
      rates: rates ? rates.split(';').map((r) => {
        const [word, hz] = r.split(':').map(Number);
        return { word, hz };
      }) : [],
    };
    TovraWatch.set('step', kind);
    setReader(lines ? lines.split('\n') : []);
    if (kind === 'question') {
      setControls('Music', [button('Yes, with music', 0x1579), button('No', 0x316e, 'No music')]);
      setHint(Hints.question);
    } else if (kind === 'rate') {
      setControls('Mixing rate', step.rates.map((r) => button(`${r.hz} Hz`, r.word)), true);
      setHint(Hints.rate);
    } else if (kind === 'page') {
      if (!controlsShown()) {
        setControls('The show', [button('End', EscWord, 'End the show')]);
      }
      setHint(pageTurned ? '' : Hints.page);
    } else {
      setControls('', []);
      setHint('');
    }
  }

  // Called by deliverKey after WORD has gone to the program: an answer takes its step's
  // controls, hint and text away; on the text pages the hint goes with the first page turned,
  // the End control with Esc.
  function keyGiven(word) {
    const kind = step.kind;
    const character = word & 0xff;
    const answered = kind === 'question' ||
      (kind === 'rate' && step.rates.some((r) => (r.word & 0xff) === character)) ||
      (kind === 'page' && character === EscCharacter);
    if (kind === 'page' && !answered) {
      pageTurned = true;
      setHint('');
    }
    if (answered) {
      shownStep = '';
      step = { kind: 'other', rates: [] };
      TovraWatch.set('step', 'other');
      setControls('', []);
      setHint('');
      setReader([]);
    }
  }

  // Called on every resize; the hint and the controls go where the picture leaves room: the
  // bars above and below it (portrait), beside it (landscape); over its foot when it fills
  // the window.
  function placePanels() {
    const w = window.innerWidth, h = window.innerHeight;
    const pictureWidth = Math.min(w, (h * 4) / 3);
    const barHeight = (h - (pictureWidth * 3) / 4) / 2;
    const barWidth = (w - pictureWidth) / 2;
    TovraWatch.set('layout', barHeight >= 96 ? 'below' : barWidth >= 140 ? 'beside' : 'over');
    root.style.setProperty('--bar-height', `${Math.floor(barHeight)}px`);
    root.style.setProperty('--bar-width', `${Math.floor(barWidth)}px`);
  }
  window.addEventListener('resize', placePanels);
  placePanels();

  return { showStep, keyGiven, controlsShown, onControls, kind, rateOf };
})();
