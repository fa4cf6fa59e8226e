// Where a piece of at most `size` characters of `text` that starts at `at` ends: after the last
// space or line feed in it (between two entries of a result), or at `size` in a text with none.
// Found by a look back over that piece alone.
export function pieceEnd(text, at, size) {
  const end = Math.min(text.length, at + size);
  if (end === text.length) return end;
  let cut = end;
  while (cut > at && text.charCodeAt(cut - 1) !== 0x20 && text.charCodeAt(cut - 1) !== 0x0A) --cut;
  return cut > at ? cut : end;
}
