// 查询 off the page's main thread: the query runs in a Web Worker (query-worker.js, which loads the
// module), so the page takes clicks, scrolls and keys whatever the size of the text. A query that
// takes more than about a second shows its share done, with 停止 (or Esc) to stop it: that ends
// the worker, and the next query gets a fresh one. Every failure of the worker or the module is
// the worker's end too, so a load that failed is tried again by the next query.
import texts from './texts.js';
import { OutOfMemory } from './query.js';
import { Blocks } from './blocks.js';

// The longest text the page queries, in UTF-16 units: its result, up to 8 units for each
// ("啊(1601) "), stays within what the browser holds as one text, in the worker, on the page and
// in the box at once. Longer texts are refused before the work starts.
export const kLongestText = 30_000_000;

// The user stopped the query.
export class Stopped extends Error {
  constructor() {
    super('stopped');
  }
}

const kShowAfterMs = 300;       // no progress shown for a query that ends sooner,
const kShowIfLongerMs = 1000;   // nor for one whose projected time is shorter than this

const $ = (id) => document.getElementById(id);
const failed = (reason) => new Error(`${texts.queryFailed}${texts.reasonSeparator}${reason}`);
const tenThousands = (n) => Math.ceil(n / 10000);

let worker = null;
let running = null;  // { stop } of the query under way

// A worker for the next query; `module type` workers only, which an old browser does not know
// (it reads the option's type without asking for it).
function theWorker() {
  if (worker) return worker;
  if (typeof Worker !== 'function') throw failed(texts.browserTooOldReason);
  let typeAsked = false;
  const options = { get type() { typeAsked = true; return 'module'; } };
  const w = new Worker(new URL('./query-worker.js', import.meta.url), options);
  if (!typeAsked) {
    w.terminate();
    throw failed(texts.browserTooOldReason);
  }
  worker = w;
  return w;
}

function dropWorker(w) {
  w.terminate();
  if (worker === w) worker = null;
}

// Loads the module before the first query needs it; a failure here is for the query to report.
export function prepareQuery() {
  let w;
  try {
    w = theWorker();
  } catch {
    return;
  }
  const settle = ({ data }) => {
    if (data.loaded) w.removeEventListener('message', settle);
    if (data.loadFailed) dropWorker(w);
  };
  w.addEventListener('message', settle);
  w.addEventListener('error', () => dropWorker(w), { once: true });
  w.postMessage({ load: true });
}

// The result of `text`, as the results box's blocks, made as the worker sends each part of it
// (the page has nothing else to do meanwhile); `onProgress(share)` gets the share done (0 to 1)
// after each.
function queryInWorker(text, onProgress) {
  return new Promise((resolve, reject) => {
    const w = theWorker();
    const blocks = new Blocks();
    const end = (error, result) => {
      running = null;
      w.onmessage = null;
      w.onerror = null;
      if (error) {
        dropWorker(w);
        reject(error);
      } else {
        resolve(result);
      }
    };
    running = { stop: () => end(new Stopped()) };
    w.onmessage = ({ data }) => {
      if ('part' in data) {
        blocks.add(data.part);
        onProgress(data.done / text.length);
      } else if (data.end) {
        end(null, blocks);
      } else if ('outOfMemory' in data) {
        end(new OutOfMemory(data.outOfMemory));
      } else if (data.loadFailed) {
        end(failed(data.tooOld ? texts.browserTooOldReason : texts.moduleNotLoadedReason));
      } else if ('failed' in data) {
        end(new Error(data.failed));
      }
    };
    // The worker's script itself did not load (or ended with an error of its own).
    w.onerror = (event) => {
      event.preventDefault();
      end(failed(texts.moduleNotLoadedReason));
    };
    w.postMessage({ text });
  });
}

// Stops the query under way; a fresh worker gets ready for the next.
export function stopQuery() {
  if (!running) return;
  running.stop();
  prepareQuery();
}

// The query of the input box's text, the box kept as it is meanwhile (no edit), with the
// progress shown once the query is seen to take longer than about a second: the result's
// Blocks, for showText.
export async function queryWithProgress(input) {
  const text = input.value;
  if (text.length > kLongestText) {
    throw failed(`${texts.tooLongBefore}${tenThousands(text.length)}${texts.tooLongMiddle}` +
                 `${tenThousands(kLongestText)}${texts.tooLongAfter}`);
  }
  const progress = $('progress');
  const bar = $('progressBar');
  const share = $('progressShare');
  const started = performance.now();
  let shown = false;
  const show = (done) => {
    bar.value = done;
    share.textContent = `${Math.floor(done * 100)}%`;
    if (shown) return;
    const elapsed = performance.now() - started;
    if (elapsed >= kShowAfterMs && (done === 0 ? elapsed >= kShowIfLongerMs : elapsed / done > kShowIfLongerMs)) {
      shown = true;
      progress.hidden = false;
      // From 查询 on to 停止, the button that now matters; and back when it goes.
      if (document.activeElement === $('query')) $('stop').focus();
    }
  };
  const timer = setInterval(() => show(bar.value), kShowAfterMs);
  bar.value = 0;
  // Edits refused rather than the box made read-only, which would lay out its text again.
  const keep = (event) => event.preventDefault();
  input.addEventListener('beforeinput', keep);
  try {
    return await queryInWorker(text, show);
  } finally {
    clearInterval(timer);
    input.removeEventListener('beforeinput', keep);
    if (document.activeElement === $('stop')) $('query').focus();
    progress.hidden = true;
  }
}

$('stop')?.addEventListener('click', stopQuery);
document.addEventListener('keydown', (event) => {
  if (event.key === 'Escape' && running) {
    event.preventDefault();
    stopQuery();
  }
});
