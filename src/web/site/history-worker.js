// The history's storage off the page's main thread (history.js starts this worker): IndexedDB
// copies a block in and out whole, and for a result of tens of megabytes that copy, like the
// file's encoding to UTF-8, is a task of most of a second, during which the page would take no
// input. Texts cross in parts, each a message the other side takes in a moment.
//   in:  { id, part }                 the next part of a block to save
//        { id, save: true }           the block's parts are all sent: save it
//        { id, read: true }           the whole history
//   out: { id, done: true }           saved
//        { id, part }                 the next part of the history, newest block first; each
//                                     part ends between two entries
//        { id, file, end: true }      the history is whole: its file (a Blob) follows its parts
//        { id, error: { name, message } }
import { pieceEnd } from './cut.js';
import { historyFile, readBlocks, storeBlock } from './history-store.js';

const kPart = 1 << 20;  // characters
const saving = new Map();


async function answer(data) {
  if ('part' in data) {
    if (!saving.has(data.id)) saving.set(data.id, []);
    saving.get(data.id).push(data.part);
  } else if (data.save) {
    const parts = saving.get(data.id) ?? [];
    saving.delete(data.id);
    await storeBlock(parts.join(''));
    self.postMessage({ id: data.id, done: true });
  } else {
    const text = await readBlocks();
    for (let at = 0; at < text.length;) {
      const end = pieceEnd(text, at, kPart);
      self.postMessage({ id: data.id, part: text.slice(at, end) });
      at = end;
    }
    self.postMessage({ id: data.id, file: historyFile(text), end: true });
  }
}

// One message after the other: a read asked for after a save sees the saved block.
let queue = Promise.resolve();
self.addEventListener('message', ({ data }) => {
  queue = queue.then(() => answer(data)).catch((error) => {
    saving.delete(data.id);
    self.postMessage({ id: data.id, error: { name: error?.name ?? '', message: String(error?.message ?? error) } });
  });
});
