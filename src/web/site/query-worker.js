// The page's query off its main thread (querying.js starts this worker): the module is loaded
// here, and the text is queried piece by piece, each piece's result sent as it is made, so that
// the page shows the share done and takes each piece in a moment (one text of the whole result
// would take one long task to pass over).
//   in:  { load: true }                  load the module now, to have it ready
//        { text }                        query `text`
//   out: { loaded: true }
//        { part, done }                  the next piece of the result; `done` units of text queried
//        { end: true }                   the result is whole
//        { outOfMemory: bytes } | { loadFailed: true, tooOld } | { failed: message }
import { LoadFailed, OutOfMemory, loadModule, queryText } from './query.js';

self.addEventListener('message', async ({ data }) => {
  try {
    if (data.load) {
      await loadModule();
      self.postMessage({ loaded: true });
      return;
    }
    await queryText(data.text, (part, done) => self.postMessage({ part, done }));
    self.postMessage({ end: true });
  } catch (error) {
    if (error instanceof OutOfMemory) {
      self.postMessage({ outOfMemory: error.bytes });
    } else if (error instanceof LoadFailed) {
      self.postMessage({ loadFailed: true, tooOld: error.tooOld });
    } else {
      self.postMessage({ failed: String(error?.message ?? error) });
    }
  }
});
