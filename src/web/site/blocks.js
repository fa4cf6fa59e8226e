// A read-only text box for a long text (the results box, the history view): the text in blocks
// of about kBlock characters, each cut after a space or a line end, that the browser lays out
// only when they come into view (the style sheet gives them content-visibility), where a text
// area would lay out the whole text, most of a second for a 4.5 MiB result. Ctrl+A in the box
// selects its text alone, and copying gives the text itself, without the line breaks a copy
// would put between the blocks.
const kBlock = 16384;
const boxes = new Map();  // element -> { text, starts }

export function showText(element, text) {
  const starts = [];
  const blocks = [];
  for (let at = 0; at < text.length;) {
    let end = Math.min(text.length, at + kBlock);
    if (end < text.length) {
      const cut = Math.max(text.lastIndexOf(' ', end - 1), text.lastIndexOf('\n', end - 1));
      if (cut >= at) end = cut + 1;
    }
    const block = document.createElement('div');
    block.textContent = text.slice(at, end);
    starts.push(at);
    blocks.push(block);
    at = end;
  }
  if (!boxes.has(element)) {
    element.addEventListener('keydown', (event) => {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'a') {
        event.preventDefault();
        getSelection().selectAllChildren(element);
      }
    });
  }
  boxes.set(element, { text, starts });
  element.replaceChildren(...blocks);
  element.scrollTop = 0;
}

export function shownText(element) {
  return boxes.get(element)?.text ?? '';
}

// The offset in the box's text of a point of a selection inside the box.
function offsetIn(element, { text, starts }, node, offset) {
  if (node === element) return offset < starts.length ? starts[offset] : text.length;
  const block = node.nodeType === Node.TEXT_NODE ? node.parentNode : node;
  const i = Array.prototype.indexOf.call(element.children, block);
  if (i < 0) return 0;
  if (node.nodeType === Node.TEXT_NODE) return starts[i] + offset;
  return offset === 0 ? starts[i] : starts[i] + block.textContent.length;
}

document.addEventListener('copy', (event) => {
  const selection = getSelection();
  if (selection.rangeCount === 0) return;
  const range = selection.getRangeAt(0);
  for (const [element, box] of boxes) {
    const startIn = element.contains(range.startContainer);
    const endIn = element.contains(range.endContainer);
    if (!startIn && !endIn) continue;
    const from = startIn ? offsetIn(element, box, range.startContainer, range.startOffset) : 0;
    const to = endIn ? offsetIn(element, box, range.endContainer, range.endOffset) : box.text.length;
    event.clipboardData.setData('text/plain', box.text.slice(from, to));
    event.preventDefault();
    return;
  }
});
