// The query through the WebAssembly module (page.cpp): a text in, the results box's text out.
// The module is loaded on first use; after it has run out of memory a fresh one is loaded, since
// the heap of the old one is spent.
import createQuwei from './quwei.js';

const kOutOfMemory = 1;

// A text that could not be had: `bytes` is the size asked for.
export class OutOfMemory extends Error {
  constructor(bytes) {
    super(`out of memory: ${bytes} bytes`);
    this.bytes = bytes;
  }
}

let module = null;

async function theModule() {
  module ??= createQuwei();
  return module;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8');

// Copies `fill`'s bytes into the module's heap (room for `size`), runs `query` on them, and gives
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
    const length = fill(m.HEAPU8.subarray(at, at + size));
    status = query(m, at, length);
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

// The results box's text for the input box's `text`; each line break counts as CR LF.
export function queryText(text) {
  return run(
    3 * text.length,
    (heap) => encoder.encodeInto(text, heap).written,
    (m, at, length) => m._quwei_query_utf8(at, length),
    (bytes) => decoder.decode(bytes));
}

// The result for code page 936 bytes as they stand, in code page 936: what quwei-cli --gbk gives.
export function queryGbk(bytes) {
  return run(
    bytes.length,
    (heap) => { heap.set(bytes); return bytes.length; },
    (m, at, length) => m._quwei_query_gbk(at, length),
    (result) => result.slice());
}
