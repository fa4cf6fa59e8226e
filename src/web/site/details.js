// The second view, 编码详情: every code of each character of a text, in a table whose columns
// copy as one line each, and every reading of codes as quwei-cli --explain gives them. The rows
// and the readings come from the module (details.cpp, over the same C++ core as quwei-cli);
// nothing here knows a code.
import texts from './texts.js';
import { outOfMemoryText } from './failures.js';
import createQuwei from './quwei.js';

const $ = (id) => document.getElementById(id);
const kNone = '----';  // a cell with no code, as --form writes it
const kNotesColumn = 8;

let module = null;
const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8');

// Runs one of details.cpp's entries on `text` and gives back its UTF-8 result as a string.
async function call(entry, text) {
  module ??= createQuwei();
  const m = await module;
  const bytes = encoder.encode(text);
  const at = m._malloc(Math.max(bytes.length, 1));
  if (at === 0) throw new Error(outOfMemoryText(bytes.length));
  try {
    m.HEAPU8.set(bytes, at);
    m[entry](at, bytes.length);
  } finally {
    m._free(at);
  }
  const data = m._quwei_details_data();
  return decoder.decode(m.HEAPU8.subarray(data, data + m._quwei_details_size()));
}

// The cells as the table shows them: a code that is not there is ----, the notes as they are.
let shown = [];
function cellText(row, column) {
  return column === kNotesColumn || row[column] !== '' ? row[column] : kNone;
}

function showRows(rows) {
  shown = rows.map((row) => row.map((_, column) => cellText(row, column)));
  const body = document.createDocumentFragment();
  for (const row of shown) {
    const tr = document.createElement('tr');
    row.forEach((text, column) => {
      const cell = document.createElement(column === 0 ? 'th' : 'td');
      if (column === 0) cell.scope = 'row';
      cell.textContent = text;
      tr.append(cell);
    });
    body.append(tr);
  }
  $('rows').replaceChildren(body);
}

// Each update waits for the one before it, and only the last text typed is shown.
function follow(input, update) {
  let running = Promise.resolve();
  let wanted = 0;
  input.addEventListener('input', () => {
    const ticket = ++wanted;
    running = running.then(async () => {
      if (ticket !== wanted) return;
      await update(input.value);
    }).catch((error) => { $('copyStatus').textContent = String(error?.message ?? error); });
  });
}

follow($('text'), async (text) => {
  showRows(JSON.parse(await call('_quwei_details_rows', text)));
  $('copyStatus').textContent = '';
});
follow($('codeInput'), async (text) => {
  $('readings').textContent = await call('_quwei_details_explain', text);
});

// A button under each header: the column as one line, its cells separated by a space, for
// pasting into a form ("5337 4093 0000").
const headers = [...document.querySelectorAll('#codes thead tr:first-child th')];
headers.forEach((header, column) => {
  const cell = document.createElement('td');
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = texts.detailsCopyCaption;
  button.setAttribute('aria-label',
                      `${texts.detailsCopyColumnBefore}${header.textContent}${texts.detailsCopyColumnAfter}`);
  button.addEventListener('click', async () => {
    const line = shown.map((row) => row[column].replace(/\n/g, ' ')).filter((text) => text !== '').join(' ');
    try {
      await navigator.clipboard.writeText(line);
      $('copyStatus').textContent = `${texts.detailsCopiedBefore}${line}`;
    } catch {
      $('copyStatus').textContent = `${texts.detailsCopyFailed}${line}`;
    }
  });
  cell.append(button);
  $('copyRow').append(cell);
});

if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('sw.js').catch(() => {});
}
