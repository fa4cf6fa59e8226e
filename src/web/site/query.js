// The query through the WebAssembly module (page.cpp): a text in, the results box's text out. It
// runs where it is imported: in the page's worker (query-worker.js) for the query buttons, on the
// page itself for the tests and the bench. The module is loaded on first use, and again after a
// load that failed; after it has run out of memory a fresh one is loaded, since the heap of the
// old one is spent. The module's own script is imported on first use too, so that the page can
// import this file for its error types without loading the module.

const kOutOfMemory = 1;

// A text is queried in pieces of this many UTF-16 units, so that the module's heap holds one piece
// at a time (about 6 MiB for a piece of Chinese) and the share done can be told after each.
export const kPiece = 1 << 18;

// A text that could not be had: `bytes` is the size asked for.
export class OutOfMemory extends Error {
  constructor(bytes) {
    super(`out of memory: ${bytes} bytes`);
    this.bytes = bytes;
  }
}

// The module could not be loaded: `tooOld` when this browser cannot run it at all (no
// WebAssembly, or none with exceptions, which the module is built with), else a failed download.
export class LoadFailed extends Error {
  constructor(tooOld, cause) {
    super(`the query module did not load: ${cause?.message ?? cause}`);
    this.tooOld = tooOld;
  }
}

// The smallest module that uses WebAssembly exceptions (a tag, try and catch): a browser that does
// not validate it cannot compile the page's module.
const kExceptionsProbe = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // "\0asm", version 1
  0x01, 0x04, 0x01, 0x60, 0x00, 0x00,              // types: () -> ()
  0x03, 0x02, 0x01, 0x00,                          // one function of type 0
  0x0d, 0x03, 0x01, 0x00, 0x00,                    // one tag of type 0
  0x0a, 0x09, 0x01, 0x07, 0x00, 0x06, 0x40, 0x07, 0x00, 0x0b, 0x0b,  // try, catch 0, end, end
]);

export function canRunModule() {
  try {
    return typeof WebAssembly === 'object' && WebAssembly.validate(kExceptionsProbe);
  } catch {
    return false;
  }
}

let module = null;

// The loaded module. A load that fails is not kept: the next call tries again.
function theModule() {
  module ??= import('./quwei.js').then(({ default: createQuwei }) => createQuwei()).catch((error) => {
    module = null;
    throw new LoadFailed(!canRunModule(), error);
  });
  return module;
}

export function loadModule() {
  return theModule().then(() => {});
}

const decoder = new TextDecoder('utf-8');

// Copies `fill`'s bytes into the module's heap (`size` bytes), runs `query` on them, and gives
// back the result's bytes through `read`.
async function run(size, fill, query, read) {
  const m = await theModule();
  const at = size === 0 ? 0 : m._malloc(size);
  if (size !== 0 && at === 0) {
    module = null;
    throw new OutOfMemory(size);
  }
  let status;
  try {
    fill(m, at);
    status = query(m, at);
  } finally {
    if (at !== 0) m._free(at);
  }
  if (status === kOutOfMemory) {
    const bytes = m._quwei_failed_bytes();
    module = null;
    throw new OutOfMemory(bytes);
  }
  const data = m._quwei_result_data();
  const result = read(m.HEAPU8.subarray(data, data + m._quwei_result_size()));
  m._quwei_result_free();
  return result;
}

// The query of one piece of a text, as UTF-16 units: exactly two bytes each in the heap.
function queryPiece(piece) {
  return run(
    2 * piece.length,
    (m, at) => {
      const units = new Uint16Array(m.HEAPU8.buffer, at, piece.length);
      for (let i = 0; i < piece.length; ++i) units[i] = piece.charCodeAt(i);
    },
    (m, at) => m._quwei_query_utf16(at, piece.length),
    (bytes) => decoder.decode(bytes));
}

// Where the piece that starts at `at` ends: kPiece units on, or a unit later so that a surrogate
// pair or a CR LF stays whole (each is one character of the query).
function pieceEnd(text, at) {
  let end = Math.min(text.length, at + kPiece);
  if (end < text.length) {
    const last = text.charCodeAt(end - 1);
    if ((last >= 0xD800 && last <= 0xDBFF) || last === 0x0D) end += 1;
  }
  return end;
}

// The results box's text for the input box's `text`; each line break counts as CR LF. The query
// of the pieces, one after the other, gives the query of the whole, since every piece ends
// between two characters. `onPiece(result, done)`, if given, gets each piece's result and the
// units done so far, in order; the whole result is then the join of those.
export async function queryText(text, onPiece = null) {
  const parts = [];
  for (let at = 0; at < text.length;) {
    const end = pieceEnd(text, at);
    const result = await queryPiece(text.slice(at, end));
    at = end;
    if (onPiece) onPiece(result, at); else parts.push(result);
  }
  return parts.join('');
}
