// The maker page around the block builder (emitted before emscripten's own glue, so Module
// is ours to set up): the fields and pickers, the source written from them, the faults shown
// at their fields, the preview, playing and saving. Everything a user gives is shown with
// textContent only and reaches a made page only inside its block and module.
// TovraMaker and TovraInvitationPage are put in by assemble_maker.js.
'use strict';

var TovraMakerPage = (function () {
  const root = document.documentElement;
  const byId = (id) => document.getElementById(id);
  const LINE_ROOM = [14, 15, 18, 19, 20, 25, 25, 25, 25, 25];
  const PAGES = 6;
  const LINES = 10;
  const WORDS = 4;
  const BIGGEST_FILE = 64 * 1024 * 1024;
  const ROLES = [
    { key: 'picture', label: 'Picture beside the pages', accept: 'image/png,image/jpeg,.png,.jpg,.jpeg',
      help: 'PNG or JPEG, any size: scaled and cropped to fill.' },
    { key: 'reveal', label: 'Reveal picture', accept: 'image/png,image/jpeg,.png,.jpg,.jpeg',
      help: 'PNG or JPEG, any size: it zooms out of the flash.' },
    { key: 'music', label: 'Music (MOD)', accept: '.mod,audio/x-mod,audio/mod',
      help: 'A four-channel ProTracker module.' },
  ];

  const state = {
    title: ['', '', '', ''],
    pages: Array.from({ length: PAGES }, () => new Array(LINES).fill('')),
    roles: { picture: null, reveal: null, music: null }, // the file name the source gives
    files: new Map(), // name in the source -> bytes
    missing: [],
    // The text of an opened source, made as it stands until a field or picker changes: then
    // the fields are the source.
    opened: null,
    filesChanged: true, // a file or a picker changed since the last make in full without faults
    page: 0,
    word: 0, // the title word whose sprite the title's preview shows
    made: null, // { block, module } of the last make without faults
    faults: [],
    makes: 0,
  };
  let template = null; // the invitation page read (maker_template.js)
  let makeTimer = 0;
  let generation = 0; // of the fields; a make of older fields that ends late shows nothing

  // --- calls into the builder ------------------------------------------------------------
  // Bytes copied into the module's memory for the length of one call.
  function withBytes(bytes, call) {
    const at = Module._malloc(Math.max(bytes.length, 1));
    HEAPU8.set(bytes, at);
    try {
      return call(at, bytes.length);
    } finally {
      Module._free(at);
    }
  }
  const utf8 = (text) => new TextEncoder().encode(text);
  const copyOut = (at, size) => HEAPU8.slice(at, at + size);

  function namedFiles(source) {
    return JSON.parse(withBytes(utf8(source), (at, n) => UTF8ToString(Module._maker_named_files(at, n))));
  }
  function readSource(source) {
    return JSON.parse(withBytes(utf8(source), (at, n) => UTF8ToString(Module._maker_read_source(at, n))));
  }
  const ownSource = () => readSource(UTF8ToString(Module._maker_own_source()));
  // Made from the words alone when no file has changed since the last make in full without
  // faults (the builder keeps that make's pictures and music), else in full.
  function make(source, words) {
    if (words !== null && !state.filesChanged &&
        withBytes(utf8(words), (at, n) => Module._maker_make_words(at, n)) !== 0xffffffff) {
      return madeNow();
    }
    Module._maker_clear_files();
    // (No destructuring in for-of: emscripten's minifier of this file loses it.)
    state.files.forEach((bytes, name) => {
      withBytes(utf8(name), (nameAt, nameSize) =>
        withBytes(bytes, (at, size) => Module._maker_add_file(nameAt, nameSize, at, size)));
    });
    withBytes(utf8(source), (at, n) => Module._maker_make(at, n));
    const made = madeNow();
    state.filesChanged = made.faults.length > 0;
    return made;
  }
  function madeNow() {
    const faults = JSON.parse(UTF8ToString(Module._maker_faults()));
    if (faults.length) return { faults, block: null, module: null };
    return {
      faults,
      block: copyOut(Module._maker_block(), Module._maker_block_size()),
      module: copyOut(Module._maker_module(), Module._maker_module_size()),
    };
  }

  // --- the source the fields stand for ---------------------------------------------------
  // Every line between bars, padded to its room, so that blanks, a leading "#" or a line
  // reading "page 2" stay the line's own text.
  // Without FILES, the words alone: no picture, reveal or music line.
  function sourceText(files = true) {
    if (state.opened !== null) return state.opened;
    const out = ['# Written by the maker page.'];
    out.push('title: ' + state.title.map((w) => w.trim()).join(' | '));
    for (const role of ROLES) {
      if (files && state.roles[role.key] !== null) out.push(role.key + ': ' + state.roles[role.key]);
    }
    state.pages.forEach((lines, p) => {
      out.push('page ' + (p + 1));
      lines.forEach((line, l) => {
        const room = LINE_ROOM[l];
        const length = Array.from(line).length;
        out.push('|' + line + ' '.repeat(Math.max(0, room - length)) + '|');
      });
    });
    return out.join('\n') + '\n';
  }

  // Faults the source's own syntax would hide: a bar in a title word splits it.
  function fieldFaults() {
    const faults = [];
    state.title.forEach((word, w) => {
      if (word.includes('|')) {
        faults.push({ field: 'title ' + (w + 1), message: 'title word ' + (w + 1) + ' cannot hold a bar (|)' });
      }
    });
    return faults;
  }

  // --- fields ----------------------------------------------------------------------------
  const lineInputs = [];
  const lineRooms = [];
  const titleInputs = [];

  function fieldId(field) {
    let m;
    if ((m = /^title ([1-4])$/.exec(field))) return 'title' + m[1];
    if ((m = /^page ([1-6]) line (\d+)$/.exec(field)) && +m[2] >= 1 && +m[2] <= LINES) return 'line' + m[2];
    if (/^page [1-6]$/.test(field)) return 'lines';
    if (field === 'picture' || field === 'reveal' || field === 'music') return field;
    return 'open';
  }
  const pageOf = (field) => {
    const m = /^page ([1-6])/.exec(field);
    return m ? +m[1] - 1 : -1;
  };

  function input(id, labelText, describedBy) {
    const box = document.createElement('div');
    const label = document.createElement('label');
    label.htmlFor = id;
    label.textContent = labelText;
    const field = document.createElement('input');
    field.type = 'text';
    field.id = id;
    field.autocomplete = 'off';
    field.spellcheck = false;
    field.setAttribute('autocapitalize', 'characters');
    field.setAttribute('aria-describedby', describedBy.join(' '));
    box.append(label, field);
    return { box, field };
  }
  function faultLine(id) {
    const p = document.createElement('p');
    p.id = id + '-fault';
    p.className = 'fault';
    return p;
  }

  function buildTitle() {
    const row = byId('title-words');
    for (let w = 0; w < WORDS; ++w) {
      const id = 'title' + (w + 1);
      const { box, field } = input(id, 'Word ' + (w + 1), ['title-help', id + '-fault']);
      box.append(faultLine(id));
      field.addEventListener('input', () => {
        state.title[w] = field.value;
        edited();
      });
      field.addEventListener('focus', () => {
        state.word = w;
        showTitlePreview();
      });
      titleInputs.push(field);
      row.append(box);
    }
  }

  function buildPickers() {
    const row = byId('pickers');
    for (const role of ROLES) {
      const box = document.createElement('div');
      const label = document.createElement('label');
      label.htmlFor = role.key;
      label.textContent = role.label;
      const picker = document.createElement('input');
      picker.type = 'file';
      picker.id = role.key;
      picker.accept = role.accept;
      picker.setAttribute('aria-describedby', role.key + '-chosen ' + role.key + '-fault');
      const chosen = document.createElement('p');
      chosen.id = role.key + '-chosen';
      chosen.className = 'chosen';
      const keep = document.createElement('button');
      keep.type = 'button';
      keep.id = role.key + '-ours';
      keep.textContent = 'Use ours';
      keep.hidden = true;
      keep.addEventListener('click', () => {
        state.roles[role.key] = null;
        state.filesChanged = true;
        picker.value = '';
        showChosen();
        edited(0);
      });
      picker.addEventListener('change', async () => {
        const file = picker.files[0];
        if (!file) return;
        const bytes = await readFile(file, role.key);
        if (!bytes) return;
        const name = fileName(file.name, role.key);
        state.files.set(name, bytes);
        state.roles[role.key] = name;
        state.filesChanged = true;
        showChosen();
        edited(0);
      });
      box.append(label, picker, chosen, keep, faultLine(role.key));
      row.append(box);
      role.chosen = chosen;
      role.keep = keep;
    }
  }

  function showChosen() {
    for (const role of ROLES) {
      const name = state.roles[role.key];
      role.chosen.textContent = name === null ? 'Ours. ' + role.help : 'Chosen: ' + name;
      role.keep.hidden = name === null;
    }
  }

  // A picked file's name as the source will give it: one line, no bar, no blanks around.
  function fileName(name, fallback) {
    const clean = name.replace(/[\u0000-\u001f\u007f|]/g, '').trim();
    return clean || fallback;
  }

  async function readFile(file, field) {
    if (file.size > BIGGEST_FILE) {
      showFaults([{ field, message: file.name + ' is too big (' + Math.round(file.size / 1048576) +
        ' MB): the maker takes files up to 64 MB' }]);
      return null;
    }
    try {
      return new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      showFaults([{ field, message: file.name + ' cannot be read: ' + e.message }]);
      return null;
    }
  }

  function buildPages() {
    const choice = byId('pageChoice');
    for (let p = 0; p < PAGES; ++p) {
      const button = document.createElement('button');
      button.type = 'button';
      button.id = 'show-page' + (p + 1);
      button.textContent = String(p + 1);
      button.addEventListener('click', () => showPage(p));
      choice.append(button);
    }
    const set = byId('lines');
    for (let l = 0; l < LINES; ++l) {
      const id = 'line' + (l + 1);
      const { box, field } = input(id, 'Line ' + (l + 1) + ' (room for ' + LINE_ROOM[l] + ')',
        [id + '-room', id + '-fault']);
      box.className = 'line';
      const room = document.createElement('p');
      room.id = id + '-room';
      room.className = 'room';
      box.append(room, faultLine(id));
      field.addEventListener('input', () => {
        state.pages[state.page][l] = field.value;
        showRoom(l);
        edited();
      });
      lineInputs.push(field);
      lineRooms.push(room);
      set.append(box);
    }
  }

  function showRoom(l) {
    const left = LINE_ROOM[l] - Array.from(lineInputs[l].value).length;
    lineRooms[l].textContent = left > 0 ? left + ' left' : left === 0 ? 'full' :
      -left + (left === -1 ? ' character' : ' characters') + ' too many';
    lineRooms[l].classList.toggle('over', left < 0);
  }

  function showPage(p) {
    state.page = p;
    for (let k = 0; k < PAGES; ++k) {
      byId('show-page' + (k + 1)).setAttribute('aria-pressed', String(k === p));
    }
    byId('lines-legend').textContent = 'Page ' + (p + 1);
    for (let l = 0; l < LINES; ++l) {
      lineInputs[l].value = state.pages[p][l];
      showRoom(l);
    }
    byId('preview').setAttribute('aria-label', 'Preview of page ' + (p + 1));
    showFaults(state.faults);
    showPreview();
  }

  function fillFields() {
    state.title.forEach((word, w) => (titleInputs[w].value = word));
    showChosen();
    showPage(state.page);
  }

  // --- faults ----------------------------------------------------------------------------
  function showFaults(faults) {
    for (const p of document.querySelectorAll('.fault')) p.textContent = '';
    for (const f of document.querySelectorAll('[aria-invalid]')) f.removeAttribute('aria-invalid');
    const onPage = new Array(PAGES).fill(0);
    for (const fault of faults) {
      const page = pageOf(fault.field);
      if (page >= 0) ++onPage[page];
      if (page >= 0 && page !== state.page) continue;
      const id = fieldId(fault.field);
      const where = byId(id === 'lines' ? 'page-fault' : id + '-fault');
      where.textContent = where.textContent ? where.textContent + '. ' + fault.message : fault.message;
      const field = byId(id);
      if (field && id !== 'lines') field.setAttribute('aria-invalid', 'true');
    }
    for (let p = 0; p < PAGES; ++p) {
      const button = byId('show-page' + (p + 1));
      button.textContent = (p + 1) + (onPage[p] ? ' !' : '');
      button.setAttribute('aria-label', 'Page ' + (p + 1) + (onPage[p] ? ', ' + onPage[p] + ' to mend' : ''));
    }
    const status = byId('status');
    status.textContent = '';
    const head = document.createElement('p');
    if (!faults.length) {
      head.textContent = state.made ? 'Ready: nothing to mend.' : 'Making the invitation...';
      status.append(head);
    } else {
      head.textContent = (faults.length === 1 ? 'One thing' : faults.length + ' things') +
        ' to mend before the invitation can be saved:';
      const list = document.createElement('ul');
      for (const fault of faults) {
        const item = document.createElement('li');
        const link = document.createElement('a');
        link.href = '#' + fieldId(fault.field);
        link.textContent = fault.message;
        link.addEventListener('click', (event) => {
          event.preventDefault();
          const page = pageOf(fault.field);
          if (page >= 0 && page !== state.page) showPage(page);
          const id = fieldId(fault.field);
          const target = byId(id === 'lines' ? 'line1' : id);
          target.focus();
        });
        item.append(link);
        list.append(item);
      }
      status.append(head, list);
    }
    byId('save').disabled = !!faults.length || !state.made;
    byId('play').disabled = !!faults.length || !state.made;
    TovraMakerVideo.refresh();
  }

  // --- making ----------------------------------------------------------------------------
  // An edit makes the fields the source from now on.
  function edited(delay) {
    state.opened = null;
    scheduleMake(delay);
  }

  function scheduleMake(delay = 150) {
    clearTimeout(makeTimer);
    ++generation;
    state.made = null;
    byId('save').disabled = true;
    byId('play').disabled = true;
    TovraMakerVideo.refresh();
    root.dataset.state = 'editing';
    makeTimer = setTimeout(makeNow, delay);
  }

  async function makeNow() {
    const mine = generation;
    let faults = state.opened === null ? fieldFaults() : [];
    let made = null;
    if (state.missing.length) {
      for (const name of state.missing) {
        faults.push({ field: 'source', message: 'The source names ' + name + ': pick it' });
      }
    }
    if (!faults.length) {
      if (state.filesChanged && state.files.size) {
        // Fitting a large photo takes a moment: say so before the page stands still.
        byId('status').textContent = 'Fitting the pictures and checking the music...';
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        if (mine !== generation) return;
      }
      made = make(sourceText(), state.opened === null ? sourceText(false) : null);
      faults = made.faults;
    }
    state.faults = faults;
    state.made = faults.length ? null : { block: made.block, module: made.module };
    ++state.makes;
    showFaults(faults);
    showPreview();
    showTitlePreview();
    const digests = state.made && (await Promise.all([TovraTemplate.digest(state.made.block), TovraTemplate.digest(state.made.module)]));
    if (mine !== generation) return;
    if (digests) {
      root.dataset.block = digests[0];
      root.dataset.module = digests[1];
    } else {
      delete root.dataset.block;
      delete root.dataset.module;
    }
    root.dataset.makes = String(state.makes);
    root.dataset.faults = String(faults.length);
    root.dataset.state = faults.length ? 'faults' : 'made';
  }

  // --- the previews ----------------------------------------------------------------------
  // The frame a preview returned at AT, into CANVAS; false (with the reason in FAULT) for none.
  function putPreview(canvas, at, fault) {
    if (!at) {
      fault.textContent = 'No preview: ' + UTF8ToString(Module._maker_preview_fault());
      return false;
    }
    const rgba = new Uint8ClampedArray(HEAPU8.buffer, at, canvas.width * canvas.height * 4);
    canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba), canvas.width, canvas.height), 0, 0);
    return true;
  }

  function showPreview() {
    const canvas = byId('preview');
    const fault = byId('preview-fault');
    if (!state.made) {
      fault.textContent = state.faults.length ? 'The preview shows the last page made without faults.' : '';
      return;
    }
    if (putPreview(canvas, Module._maker_preview(state.page + 1, canvas.width, canvas.height), fault)) {
      fault.textContent = '';
    }
  }

  // The title word's sprite at the largest step of its zoom.
  function showTitlePreview() {
    const canvas = byId('title-preview');
    canvas.setAttribute('aria-label', 'Preview of title word ' + (state.word + 1));
    const fault = byId('title-preview-fault');
    if (!state.made) return;
    if (putPreview(canvas, Module._maker_preview_title(state.word + 1, canvas.width, canvas.height), fault)) {
      fault.textContent = '';
    }
  }

  // --- opening a source ------------------------------------------------------------------
  const baseName = (name) => name.split(/[\\/]/).pop();

  async function openSource(list) {
    const picked = Array.from(list);
    // Picked again, the same files are read again.
    byId('open').value = '';
    // The source is the text file among them; failing a name ending in .txt, the one file
    // that is no picture or module.
    let sources = picked.filter((f) => /\.(txt|invitation)$/i.test(f.name));
    if (!sources.length) sources = picked.filter((f) => !/\.(png|jpe?g|mod)$/i.test(f.name));
    if (sources.length !== 1) {
      showFaults([{ field: 'source', message: sources.length ?
        'Pick one source text at a time, not ' + sources.length :
        'None of the files picked is a source text (a .txt file)' }]);
      return;
    }
    const text = new TextDecoder().decode(await readFile(sources[0], 'source') || new Uint8Array());
    const read = readSource(text);
    state.files.clear();
    state.filesChanged = true;
    state.missing = [];
    const byName = new Map(picked.map((f) => [baseName(f.name), f]));
    for (const name of namedFiles(text)) {
      const file = byName.get(baseName(name));
      const bytes = file ? await readFile(file, 'source') : null;
      if (bytes) state.files.set(name, bytes);
      else state.missing.push(name);
    }
    const ours = ownSource();
    state.opened = text;
    state.title = (read.title || ours.title).slice();
    state.pages = read.pages.map((lines, p) => (lines || ours.pages[p]).slice());
    for (const role of ROLES) state.roles[role.key] = read[role.key];
    fillFields();
    showMissing();
    byId('open-help').textContent = 'Opened ' + sources[0].name + (picked.length > 1 ?
      ' with ' + (picked.length - 1) + (picked.length === 2 ? ' file' : ' files') : '') + '.';
    scheduleMake(0);
  }

  function showMissing() {
    const list = byId('missing');
    list.textContent = '';
    state.missing.forEach((name, k) => {
      const item = document.createElement('li');
      const label = document.createElement('label');
      label.htmlFor = 'missing' + k;
      label.textContent = 'The source names ' + name + ': pick it';
      const picker = document.createElement('input');
      picker.type = 'file';
      picker.id = 'missing' + k;
      picker.addEventListener('change', async () => {
        const bytes = picker.files[0] && (await readFile(picker.files[0], 'source'));
        if (!bytes) return;
        state.files.set(name, bytes);
        state.filesChanged = true;
        state.missing = state.missing.filter((n) => n !== name);
        showMissing();
        scheduleMake(0);
      });
      item.append(label, picker);
      list.append(item);
    });
  }

  // --- playing and saving ----------------------------------------------------------------
  const invitationPage = () => template.write(state.made.block, state.made.module);

  let playing = null;
  async function play() {
    if (!state.made) return;
    const url = URL.createObjectURL(new Blob([await invitationPage()], { type: 'text/html' }));
    const frame = document.createElement('iframe');
    frame.title = 'The invitation';
    frame.setAttribute('allow', 'autoplay; fullscreen');
    frame.src = url;
    const player = byId('player');
    player.append(frame);
    player.hidden = false;
    // Behind the overlay, the maker takes no focus and no reading.
    document.querySelector('main').inert = true;
    playing = { url, frame };
    frame.addEventListener('load', () => frame.focus());
    byId('back').focus();
  }
  function stopPlaying() {
    if (!playing) return;
    playing.frame.remove();
    URL.revokeObjectURL(playing.url);
    playing = null;
    byId('player').hidden = true;
    document.querySelector('main').inert = false;
    byId('play').focus();
  }

  async function save() {
    if (!state.made) return;
    const url = URL.createObjectURL(new Blob([await invitationPage()], { type: 'text/html' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = 'tovrainv.html';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    root.dataset.saved = String((+root.dataset.saved || 0) + 1);
  }

  // --- start -----------------------------------------------------------------------------
  function fail(text) {
    console.error('tovrainv-maker: ' + text);
    byId('status').textContent = text;
    root.dataset.state = 'stop';
  }

  async function start() {
    template = await TovraTemplate.read(TovraInvitationPage);
    const own = template.own;
    withBytes(own.block, (blockAt, blockSize) =>
      withBytes(own.module, (modAt, modSize) => Module._maker_set_own(blockAt, blockSize, modAt, modSize)));
    const ours = ownSource();
    state.title = ours.title.slice();
    state.pages = ours.pages.map((lines) => lines.slice());
    buildTitle();
    buildPickers();
    buildPages();
    fillFields();
    byId('open').addEventListener('change', (event) => openSource(event.target.files));
    byId('play').addEventListener('click', play);
    byId('save').addEventListener('click', save);
    byId('back').addEventListener('click', stopPlaying);
    TovraMakerVideo.attach(() => state.made, template.program);
    byId('player').addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && document.activeElement === byId('back')) stopPlaying();
    });
    scheduleMake(0);
  }

  Module.instantiateWasm = (imports, receive) => {
    if (typeof DecompressionStream === 'undefined' || typeof CompressionStream === 'undefined') {
      fail('this browser is too old for the maker (no CompressionStream)');
      return {};
    }
    TovraTemplate.unpack(TovraMaker.wasm)
      .then((bytes) => WebAssembly.instantiate(bytes, imports))
      .then((result) => receive(result.instance, result.module))
      .catch((e) => fail('this browser cannot run the maker: ' + e));
    return {};
  };
  Module.onRuntimeInitialized = () => start().catch((e) => fail('the maker failed: ' + e));
  Module.onAbort = (what) => fail('the maker failed: ' + what);
  Module.printErr = (line) => console.error(line);

  return { state, sourceText };
})();
