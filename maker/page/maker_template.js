// The invitation page the maker carries as the template of the pages it writes: its line of
// payloads split around the program's own file and the module, and a new page written with a
// made block and module in their place (the WebAssembly image in front of the block stays).
// With it, the byte work the maker needs: base64, gzip through the browser's own streams,
// SHA-256. Emitted before maker.js.
'use strict';

var TovraTemplate = (function () {
  function decode(base64) {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  function encode(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }
  async function through(bytes, transform) {
    const stream = new Blob([bytes]).stream().pipeThrough(transform);
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  const unpack = (base64) => through(decode(base64), new DecompressionStream('gzip'));
  const pack = async (bytes) => encode(await through(bytes, new CompressionStream('gzip')));
  async function digest(bytes) {
    const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  // PAGE, the invitation page's text, read: { own: its block and module, program(block): the
  // program's file with that block, write(block, module): the page's text with those in
  // their place }.
  async function read(page) {
    const m = /^(var TovraFiles = \{ imageSize: (\d+), )exe: "([A-Za-z0-9+/=]+)", mod: "([A-Za-z0-9+/=]+)", /m.exec(page);
    const imageSize = +m[2];
    const unpacked = await Promise.all([unpack(m[3]), unpack(m[4])]);
    const exe = unpacked[0];
    const image = exe.slice(0, imageSize);
    const before = page.slice(0, m.index) + m[1];
    const after = page.slice(m.index + m[0].length);
    // The program's own file with BLOCK behind its image, as tovrainv.exe holds it.
    function program(block) {
      const made = new Uint8Array(image.length + block.length);
      made.set(image);
      made.set(block, image.length);
      return made;
    }
    async function write(block, module) {
      const texts = await Promise.all([pack(program(block)), pack(module)]);
      return before + 'exe: "' + texts[0] + '", mod: "' + texts[1] + '", ' + after;
    }
    return { own: { block: exe.subarray(imageSize), module: unpacked[1] }, program, write };
  }

  return { unpack, digest, read };
})();
