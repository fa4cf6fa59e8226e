// The history of 保存 and 查看历史: kept by history-store.js in a worker of its own
// (history-worker.js), or on the page itself where the browser gives no worker.
import { historyFile, openStore, readBlocks, storeBlock } from './history-store.js';

const kPiece = 1 << 20;  // characters

let worker;  // undefined: not started yet; null: none to be had
let nextId = 0;
const waiting = new Map();  // id -> { parts, resolve, reject, direct }
let sending = Promise.resolve();

function historyWorker() {
  if (worker !== undefined) return worker;
  worker = null;
  if (typeof Worker !== 'function') return worker;
  try {
    worker = new Worker(new URL('./history-worker.js', import.meta.url), { type: 'module' });
  } catch {
    return worker;
  }
  worker.addEventListener('message', ({ data }) => {
    const pending = waiting.get(data.id);
    if (!pending) return;
    if ('part' in data) {
      pending.parts.push(data.part);
      return;
    }
    waiting.delete(data.id);
    if (data.error) {
      // The storage's own error, under its own name, which failures.js tells the user of.
      const error = new Error(data.error.message);
      error.name = data.error.name;
      pending.reject(error);
    } else {
      pending.resolve({ parts: pending.parts, file: data.file });
    }
  });
  // A worker that does not start (its script refused): what waits on it is done on the page,
  // and so is everything after.
  worker.addEventListener('error', (event) => {
    event.preventDefault();
    const failed = [...waiting.values()];
    waiting.clear();
    worker.terminate();
    worker = null;
    for (const pending of failed) pending.direct().then(pending.resolve, pending.reject);
  });
  return worker;
}

const yieldToPage = () => (globalThis.scheduler?.yield
  ? globalThis.scheduler.yield()
  : new Promise((resolve) => setTimeout(resolve, 0)));

// Sends `parts` (each one message, the page free between them), then `message`; resolves with
// the worker's answer, or with direct() where there is no worker.
async function ask(parts, message, direct) {
  // The page opens the storage too, which costs little: where the browser refuses it, it says so
  // here, as it would in the worker.
  await openStore();
  const w = historyWorker();
  if (!w) return direct();
  const id = nextId++;
  const answer = new Promise((resolve, reject) => waiting.set(id, { parts: [], resolve, reject, direct }));
  // One request's messages after the other's, as the worker answers them: 查看历史 pressed while
  // the parts of a 保存 are still on their way shows the history with that block.
  const turn = sending.then(async () => {
    for (const part of parts) {
      w.postMessage({ id, part });
      await yieldToPage();
    }
    w.postMessage({ id, ...message });
  });
  sending = turn.catch(() => {});
  await turn;
  return answer;
}

let askedToPersist = false;

// Adds the block of `results` (a text, or its parts in order) in front of the history; resolves
// when it is stored.
export async function saveHistory(results) {
  if (!askedToPersist && navigator.storage?.persist) {
    askedToPersist = true;
    navigator.storage.persist().catch(() => {});
  }
  const given = typeof results === 'string' ? [results] : results;
  // In pieces of at most kPiece characters, so that no one message takes long to send.
  const pieces = [];
  for (const part of given) {
    for (let at = 0; at < part.length; at += kPiece) pieces.push(part.slice(at, at + kPiece));
  }
  await ask(pieces, { save: true }, () => storeBlock(given.join('')));
}

// The whole history, newest block first: { parts, file }, its text in parts that each end
// between two entries (for showText), and allbak.txt as a Blob (UTF-8 with a byte-order mark).
export function readHistoryParts() {
  return ask([], { read: true }, async () => {
    const text = await readBlocks();
    return { parts: text === '' ? [] : [text], file: historyFile(text) };
  });
}

// The whole history as one text.
export async function readHistory() {
  return (await readHistoryParts()).parts.join('');
}
