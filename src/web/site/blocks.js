// A read-only text box for a long text (the results box, the history view): the text in blocks
// of about kBlock characters, each cut after a space or a line end, that the browser lays out
// only when they come into view (the style sheet gives them content-visibility), where a text
// area would lay out the whole text, most of a second for a 4.5 MiB result.
//
// - Every entry whole: a line may break between a character and the "(" of its code, so in a
//   block that is laid out each entry (each run of characters between spaces and line ends) is a
//   span that the style sheet keeps on one line. Lines then break only at the spaces between
//   entries, as in the desktop programs' boxes. A block out of view is plain text again, so the
//   page holds spans for what is on the screen alone; the text of the box is the same either way.
// - Selecting all: a real selection of the whole text makes the browser lay out every block and
//   go over all of it again at each frame (seconds for a few MiB). Ctrl+A in the box, or in the
//   page outside a text field, marks the box as wholly selected instead: the style sheet paints
//   the blocks as selected, and the real selection is one character of a block on the screen, so
//   that the browser still offers to copy.
// - Copying (and dragging) gives the text itself: without the line breaks a copy would put
//   between the blocks, and the whole text when all of it is selected.
import { pieceEnd } from './cut.js';

const kBlock = 16384;
const kSliceMs = 25;       // the longest a piece of building the blocks runs before it yields
// element -> { parts, length, starts, all (the node of the one selected character, when the
// box is wholly selected), building }
const boxes = new Map();

const yieldToPage = () => (globalThis.scheduler?.yield
  ? globalThis.scheduler.yield()
  : new Promise((resolve) => setTimeout(resolve, 0)));

// Where the block that starts at `at` ends.
const blockEnd = (text, at) => pieceEnd(text, at, kBlock);

function makeBlock(text, from, to) {
  const block = document.createElement('div');
  block.textContent = text.slice(from, to);
  return block;
}

// A box's text, its parts joined when it is first asked for.
function textOf(box) {
  if (box.parts.length > 1) box.parts = [box.parts.join('')];
  return box.parts[0] ?? '';
}

// Each entry of a block in a span of its own, or the block plain text again; neither in a block
// that the selection touches, whose nodes it holds.
const selected = (block) => {
  const selection = getSelection();
  return selection.rangeCount > 0 && !selection.isCollapsed && selection.getRangeAt(0).intersectsNode(block);
};
function markEntries(block) {
  if (selected(block)) return;
  const text = block.textContent;
  const parts = document.createDocumentFragment();
  let last = 0;
  for (const entry of text.matchAll(/[^ \r\n]+/g)) {
    if (entry.index > last) parts.append(text.slice(last, entry.index));
    const span = document.createElement('span');
    span.textContent = entry[0];
    parts.append(span);
    last = entry.index + entry[0].length;
  }
  if (last < text.length) parts.append(text.slice(last));
  block.replaceChildren(parts);
}
function unmarkEntries(block) {
  if (!block.firstElementChild || selected(block)) return;
  const text = block.textContent;
  block.textContent = text;  // the spans go, the text stays as one node
}

// A text's blocks made before it is shown, part by part as the parts come (the pieces of a
// query's result, each ending between two entries), so that showing it is one quick step.
export class Blocks {
  constructor() {
    this.parts = [];
    this.starts = [];
    this.length = 0;
    this.made = document.createDocumentFragment();
  }

  add(part) {
    for (let at = 0; at < part.length;) {
      const end = blockEnd(part, at);
      this.starts.push(this.length + at);
      this.made.append(makeBlock(part, at, end));
      at = end;
    }
    this.parts.push(part);
    this.length += part.length;
  }
}

// Shows `text` in `element`: Blocks made ahead at once; a text, given whole or as parts each of
// which ends between two entries, the first blocks at once and the rest in pieces that leave the
// page free between them. Resolves when the whole text is in the box. A later call for the same
// box takes over from one still building.
export async function showText(element, text) {
  if (!boxes.has(element)) listen(element);
  if (text instanceof Blocks) {
    boxes.set(element, { parts: text.parts, length: text.length, starts: text.starts, all: false, building: null });
    element.classList.remove('allSelected');
    if (text.made.firstElementChild) markEntries(text.made.firstElementChild);
    element.replaceChildren(text.made);
    element.scrollTop = 0;
    // What the caller does next (the input box emptied) in a task of its own.
    await yieldToPage();
    return;
  }
  const parts = typeof text === 'string' ? [text] : text;
  const starts = [];
  const cuts = [];  // the part, start and end of each block, three numbers each
  let length = 0;
  parts.forEach((part, p) => {
    for (let at = 0; at < part.length;) {
      const end = blockEnd(part, at);
      starts.push(length + at);
      cuts.push(p, at, end);
      at = end;
    }
    length += part.length;
  });
  const building = {};
  const box = { parts, length, starts, all: false, building };
  boxes.set(element, box);
  element.classList.remove('allSelected');
  element.replaceChildren();
  element.scrollTop = 0;
  for (let i = 0; i < starts.length;) {
    const sliceEnd = performance.now() + kSliceMs;
    const blocks = [];
    do {
      blocks.push(makeBlock(parts[cuts[3 * i]], cuts[3 * i + 1], cuts[3 * i + 2]));
      ++i;
    } while (i < starts.length && performance.now() < sliceEnd);
    if (element.childElementCount === 0) markEntries(blocks[0]);
    element.append(...blocks);
    if (i < starts.length) {
      await yieldToPage();
      if (box.building !== building) return;
    }
  }
  box.building = null;
}

export function shownText(element) {
  const box = boxes.get(element);
  return box ? textOf(box) : '';
}

// The box's text as the parts it was given in, which joined are shownText.
export function shownParts(element) {
  return boxes.get(element)?.parts ?? [];
}

// The offset in the box's text of a point of a selection inside the box.
function offsetIn(element, { length, starts }, node, offset) {
  if (node === element) return offset < starts.length ? starts[offset] : length;
  let block = node;
  while (block.parentNode !== element) block = block.parentNode;
  const i = Array.prototype.indexOf.call(element.children, block);
  const before = document.createRange();
  before.setStart(block, 0);
  before.setEnd(node, offset);
  return starts[i] + before.toString().length;
}

// The box wholly selected: one character really selected, the rest painted so. The character is
// the first of a block that is laid out (its entries in spans), which the selection then keeps
// laid out, so that its text stays as it is.
function selectAll(element) {
  const box = boxes.get(element);
  const block = [...element.children].find((b) => b.firstElementChild) ?? element.firstElementChild;
  const first = block ? document.createTreeWalker(block, NodeFilter.SHOW_TEXT).nextNode() : null;
  if (!box || !first) return;
  const range = document.createRange();
  range.setStart(first, 0);
  range.setEnd(first, 1);
  const selection = getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  box.all = first;
  element.classList.add('allSelected');
}

function wholeSelection(element, box) {
  const selection = getSelection();
  const first = box.all;
  return first && selection.rangeCount === 1 && first.isConnected &&
         selection.anchorNode === first && selection.focusNode === first &&
         Math.min(selection.anchorOffset, selection.focusOffset) === 0 &&
         Math.max(selection.anchorOffset, selection.focusOffset) === 1;
}

function listen(element) {
  element.addEventListener('contentvisibilityautostatechange', (event) => {
    if (event.target.parentNode !== element) return;
    if (event.skipped) unmarkEntries(event.target); else if (!event.target.firstElementChild) markEntries(event.target);
  }, true);
  element.addEventListener('keydown', (event) => {
    if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'a') {
      event.preventDefault();
      event.stopPropagation();
      selectAll(element);
    }
  });
}

// The text that a copy or a drag of the selection gives, where the selection touches a box: the
// box's own text for its part, Range's text for any part outside it; null elsewhere.
function selectedText() {
  const selection = getSelection();
  if (selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  for (const [element, box] of boxes) {
    if (wholeSelection(element, box)) return textOf(box);
    if (!range.intersectsNode(element)) continue;
    const startIn = element.contains(range.startContainer);
    const endIn = element.contains(range.endContainer);
    const from = startIn ? offsetIn(element, box, range.startContainer, range.startOffset) : 0;
    const to = endIn ? offsetIn(element, box, range.endContainer, range.endOffset) : box.length;
    const outside = (setOutside) => {
      const part = document.createRange();
      setOutside(part);
      return part.toString();
    };
    const before = startIn ? '' : outside((r) => { r.setStart(range.startContainer, range.startOffset); r.setEndBefore(element); });
    const after = endIn ? '' : outside((r) => { r.setStartAfter(element); r.setEnd(range.endContainer, range.endOffset); });
    return before + textOf(box).slice(from, to) + after;
  }
  return null;
}

document.addEventListener('copy', (event) => {
  const text = selectedText();
  if (text === null) return;
  event.clipboardData.setData('text/plain', text);
  event.preventDefault();
});
document.addEventListener('dragstart', (event) => {
  if (!event.dataTransfer || ![...boxes.keys()].some((element) => element.contains(event.target))) return;
  const text = selectedText();
  if (text !== null) event.dataTransfer.setData('text/plain', text);
});

// A selection that is no longer the box's whole: the box no longer painted as selected.
document.addEventListener('selectionchange', () => {
  for (const [element, box] of boxes) {
    if (box.all && !wholeSelection(element, box)) {
      box.all = false;
      element.classList.remove('allSelected');
    }
  }
});

// Select-all in the page outside a text field would select every box's text for real: it
// selects the page's box instead, the one in the open dialog, or the results box when no dialog
// is open. Any other dialog's select-all stays the browser's (the page behind it is inert).
function pageBox() {
  const dialog = document.querySelector('dialog[open]');
  for (const element of boxes.keys()) {
    if (element.closest('dialog') === dialog) return element;
  }
  return null;
}
const inTextField = (target) => target instanceof Element &&
  (target.closest('textarea, input, [contenteditable=""], [contenteditable="true"]') !== null);
document.addEventListener('keydown', (event) => {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.key.toLowerCase() !== 'a') return;
  if (inTextField(event.target)) return;
  const element = pageBox();
  if (!element) return;
  event.preventDefault();
  selectAll(element);
});
// The browser's own "Select all" (its context menu) starts at the page's root.
let pointerDown = false;
document.addEventListener('pointerdown', () => { pointerDown = true; }, true);
document.addEventListener('pointerup', () => { pointerDown = false; }, true);
document.addEventListener('selectstart', (event) => {
  if (pointerDown || (event.target !== document.body && event.target !== document.documentElement)) return;
  const element = pageBox();
  if (!element) return;
  event.preventDefault();
  // After the browser's command has ended, which leaves the selection empty.
  setTimeout(() => selectAll(element), 0);
});
