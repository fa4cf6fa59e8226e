// The history in the browser's own storage (IndexedDB): one record per saved block, the block's
// text being the results box's text followed by CR LF CR LF, as a block of allbak.txt. A save is
// one transaction, so a tab killed meanwhile leaves the history as it was or with the whole new
// block, and two tabs saving at once each add a block of their own. The history as a file is the
// blocks newest first, the order of allbak.txt on the desktop.
const kDatabase = 'quwei';
const kBlocks = 'blocks';

let database = null;

function request(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

export function openStore() {
  database ??= new Promise((resolve, reject) => {
    const r = indexedDB.open(kDatabase, 1);
    r.onupgradeneeded = () => r.result.createObjectStore(kBlocks, { autoIncrement: true });
    r.onsuccess = () => {
      r.result.onversionchange = () => { r.result.close(); database = null; };
      // The browser closed it (the site's data cleared while the page is open): open anew.
      r.result.onclose = () => { database = null; };
      resolve(r.result);
    };
    r.onerror = () => { database = null; reject(r.error); };
    r.onblocked = () => { database = null; reject(new Error('the history is held open')); };
  });
  return database;
}

// Runs `work` on the database; where the connection turns out to be closing (the browser closed
// it and the close event has not come yet), once more on a connection opened anew.
async function withDatabase(work) {
  try {
    return await work(await openStore());
  } catch (error) {
    if (error?.name !== 'InvalidStateError') throw error;
    database = null;
    return work(await openStore());
  }
}

function done(transaction) {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error);
    transaction.onabort = () => reject(transaction.error ?? new Error('the save was cut short'));
  });
}

// Adds the block of `results` in front of the history; resolves when it is stored.
export async function storeBlock(results) {
  await withDatabase((db) => {
    const transaction = db.transaction(kBlocks, 'readwrite', { durability: 'strict' });
    transaction.objectStore(kBlocks).add(results + '\r\n\r\n');
    return done(transaction);
  });
}

// The whole history, newest block first.
export async function readBlocks() {
  const blocks = await withDatabase((db) =>
    request(db.transaction(kBlocks, 'readonly').objectStore(kBlocks).getAll()));
  blocks.reverse();
  return blocks.join('');
}

// The history as allbak.txt: UTF-8 with a byte-order mark, which every Notepad reads.
export function historyFile(text) {
  return new Blob(['\uFEFF', text], { type: 'text/plain;charset=utf-8' });
}
