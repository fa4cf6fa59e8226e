// What the page offers around the window, whose own controls stay those of the desktop: 复制结果,
// a text file opened or dropped as the input, and the status line (a polite live region, so a
// screen reader reads it) that says what a query found and that a copy or a save was done.
import texts from './texts.js';
import { shownText } from './blocks.js';

const $ = (id) => document.getElementById(id);
const input = $('input');
const status = $('status');

export function say(text) {
  status.textContent = text;
}

// The status line after a query of `input`. Each character of the input (a code point; a line
// break, CR LF to the query, is one) gives one space in the result, or an entry of 8 code units,
// X(dddd) and a space: so the entries follow from the lengths, with no pass over a result of tens
// of millions of code units on the main thread. Should the lengths not fit that, the result is
// counted.
export function queryStatus(input, result) {
  let characters = input.length;
  for (let i = 0; i + 1 < input.length; ++i) {
    const c = input.charCodeAt(i);
    if (c >= 0xD800 && c < 0xDC00) {
      const d = input.charCodeAt(i + 1);
      if (d >= 0xDC00 && d < 0xE000) { --characters; ++i; }
    }
  }
  let entries = (result.length - characters) / 7;
  if (!Number.isInteger(entries) || entries < 0 || entries > characters) {
    characters = 0;
    entries = 0;
    for (let i = 0; i < result.length; ++i) {
      const c = result.charCodeAt(i);
      if (c === 0x20) ++characters;
      else if (c === 0x28) ++entries;
    }
  }
  return `${texts.queryStatusBefore}${characters}${texts.queryStatusMiddle}${entries}` +
         texts.queryStatusAfter;
}

const failure = (what, reason) => `${what}${texts.reasonSeparator}${reason}`;

// The clipboard API where the page may use it; otherwise the browser's copy command, whose copy
// event gets the whole text.
function copyByCommand(text) {
  const give = (event) => {
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
  };
  document.addEventListener('copy', give);
  try {
    return document.execCommand('copy');
  } finally {
    document.removeEventListener('copy', give);
  }
}

$('copy').addEventListener('click', async () => {
  const text = shownText($('results'));
  if (text === '') {
    say(texts.nothingToCopy);
    return;
  }
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    if (!copyByCommand(text)) {
      say(failure(texts.copyFailed, texts.clipboardDeniedReason));
      return;
    }
  }
  say(texts.copied);
});

// Code page 936 through the desktop programs' conversion (the page's module, page.cpp), in an
// instance of its own that goes with the call.
async function textFromGbk(bytes) {
  const { default: createQuwei } = await import('./quwei.js');
  const m = await createQuwei();
  const at = m._malloc(Math.max(1, bytes.length));
  if (at === 0) throw new RangeError('no memory for the file');
  m.HEAPU8.set(bytes, at);
  const status = m._quwei_utf8_from_gbk(at, bytes.length);
  m._free(at);
  if (status !== 0) throw new RangeError('no memory for the file');
  const data = m._quwei_result_data();
  const text = new TextDecoder('utf-8').decode(m.HEAPU8.subarray(data, data + m._quwei_result_size()));
  m._quwei_result_free();
  return text;
}

// A text file's text: UTF-8 or UTF-16 after a byte-order mark, else UTF-8 where it is valid,
// else code page 936 (GBK), what Notepad on a Chinese Windows writes.
export async function decodeText(bytes) {
  if (bytes[0] === 0xEF && bytes[1] === 0xBB && bytes[2] === 0xBF) {
    return new TextDecoder('utf-8').decode(bytes.subarray(3));
  }
  if (bytes[0] === 0xFF && bytes[1] === 0xFE) return new TextDecoder('utf-16le').decode(bytes.subarray(2));
  if (bytes[0] === 0xFE && bytes[1] === 0xFF) return new TextDecoder('utf-16be').decode(bytes.subarray(2));
  try {
    return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    return textFromGbk(bytes);
  }
}

// The file's text goes into the input box, in place of what was there, for 查询.
async function openFile(file) {
  if (!/\.txt$/i.test(file.name) && !file.type.startsWith('text/')) {
    say(failure(texts.openFileFailed, texts.notTextFileReason));
    return;
  }
  let text;
  try {
    text = await decodeText(new Uint8Array(await file.arrayBuffer()));
  } catch {
    say(failure(texts.openFileFailed, texts.unreadableFileReason));
    return;
  }
  input.value = text;
  input.focus();
  input.setSelectionRange(0, 0);
  input.scrollTop = 0;
  say(`${texts.fileOpened}${file.name}`);
}

const picker = $('file');
$('open').addEventListener('click', () => picker.click());
picker.addEventListener('change', () => {
  if (picker.files.length > 0) openFile(picker.files[0]);
  picker.value = '';
});

// A file dropped anywhere on the page; a dragged text is left to the browser (it goes where it
// is dropped, as in any text box).
const carriesFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
document.addEventListener('dragover', (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
});
document.addEventListener('drop', (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  if (event.dataTransfer.files.length > 0) openFile(event.dataTransfer.files[0]);
});
