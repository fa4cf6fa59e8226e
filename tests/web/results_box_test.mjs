// Every entry whole, in headless chromium: in a long result, at 360 px (the phone layout) and at
// 1280 px (the desktop's), in each font of the results box's stack that this system has (AR PL
// UKai CN, and the serif it falls back to), every line of the blocks in view starts after a space
// or a line end, never inside an entry such as 张(5337): at the top, in the middle and at the end.
// And the browser's own Select all (its context menu's) selects the results box's text alone.
//   node results_box_test.mjs SITE_FOLDER
import { check, failed, launch, serve } from './harness.mjs';

const [site] = process.argv.slice(2);
const viewports = [
  { name: '360 px', width: 360, height: 640, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
  { name: '1280 px', width: 1280, height: 800 },
];
const fonts = ['"AR PL UKai CN"', 'serif'];

const server = await serve(site);
const browser = await launch();
try {
  for (const viewport of viewports) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    await page.goto(`${server.origin}/`, { waitUntil: 'load' });
    // Characters of every zone, a letter (which gives a lone space) now and then, a line break
    // every 50 characters: about 40,000 entries, some twenty blocks.
    await page.evaluate(() => {
      const pairs = [];
      for (let lead = 0xB0; lead <= 0xF7; ++lead) for (let trail = 0xA1; trail <= 0xFE; trail += 7) pairs.push(lead, trail);
      const chars = [...new TextDecoder('gbk').decode(new Uint8Array(pairs))];
      let text = '';
      for (let i = 0; i < 40000; ++i) text += chars[(i * 31) % chars.length] + (i % 7 === 0 ? 'a' : '') + (i % 50 === 49 ? '\n' : '');
      document.getElementById('input').value = text;
      document.getElementById('query').click();
    });
    await page.waitForFunction(() => document.getElementById('input').value === '', { timeout: 60000 });
    for (const font of fonts) {
      const seen = [];
      for (const where of ['top', 'middle', 'end']) {
        const r = await page.evaluate(async (font, where) => {
          const box = document.getElementById('results');
          box.style.fontFamily = font;
          box.scrollTop = where === 'top' ? 0 : where === 'middle' ? box.scrollHeight / 2 : box.scrollHeight;
          // Scrolled, the blocks that come into view laid out (and settled: their sizes known).
          for (let i = 0; i < 3; ++i) {
            await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
            await new Promise((r) => setTimeout(r, 50));
          }
          const view = box.getBoundingClientRect();
          const range = document.createRange();
          let lines = 0;
          const bad = [];
          for (const block of box.children) {
            const b = block.getBoundingClientRect();
            if (b.bottom < view.top || b.top > view.bottom) continue;
            const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
            let previous = block.previousElementSibling?.textContent.at(-1) ?? '\n';
            let lastTop = -Infinity;
            for (let node = walker.nextNode(); node; node = walker.nextNode()) {
              for (let i = 0; i < node.length; ++i) {
                range.setStart(node, i);
                range.setEnd(node, i + 1);
                const rect = range.getClientRects()[0];
                const c = node.data[i];
                if (rect && rect.width > 0 && rect.top > lastTop + 1) {
                  lines += 1;
                  if (previous !== ' ' && previous !== '\n') bad.push(`${previous}|${node.data.slice(i, i + 6)}`);
                }
                if (rect && rect.width > 0) lastTop = Math.max(lastTop, rect.top);
                previous = c;
              }
            }
          }
          return { lines, bad: bad.slice(0, 3), badCount: bad.length,
                   family: getComputedStyle(box).fontFamily, width: Math.round(view.width) };
        }, font, where);
        seen.push(`${where} ${r.lines} lines${r.badCount ? ` (${r.badCount} bad: ${r.bad.join(' ')})` : ''}`);
        check(r.lines > 3 && r.badCount === 0,
              `${viewport.name}, ${r.family}, ${r.width} px box, ${where}: ${r.lines} lines, each starting between entries` +
              (r.badCount ? `; ${r.badCount} do not: ${r.bad.join(' ')}` : ''));
      }
    }
    if (viewport.width === 1280) {
      // The browser's own Select all, as its context menu runs it (here the key's command, which
      // a listener keeps from the page's own Ctrl+A): the results box selected whole, and a copy
      // gives its text; a click elsewhere ends it.
      const selected = await page.evaluate(() => {
        window.keepKey = (event) => event.stopPropagation();
        window.addEventListener('keydown', window.keepKey, true);
      }).then(async () => {
        await page.focus('#save');
        await page.keyboard.down('Control');
        await page.keyboard.press('KeyA');
        await page.keyboard.up('Control');
        // The page takes the selection in its selectionchange listener, a task of its own: the
        // copy comes after it, as a user's does.
        await page.waitForFunction(() => document.getElementById('results').classList.contains('allSelected'),
                                   { timeout: 10000 }).catch(() => {});
        return page.evaluate(async () => {
          window.removeEventListener('keydown', window.keepKey, true);
          const results = document.getElementById('results');
          const data = new DataTransfer();
          document.dispatchEvent(new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true }));
          const { shownText } = await import('./blocks.js');
          return { painted: results.classList.contains('allSelected'), real: getSelection().toString().length,
                   copied: data.getData('text/plain') === shownText(results) };
        });
      });
      await page.mouse.click(5, 5);
      await page.waitForFunction(() => !document.getElementById('results').classList.contains('allSelected'));
      check(selected.painted && selected.real === 1 && selected.copied,
            `the browser's Select all: the results box selected whole (one character really), a copy gives its text; a click ends it: ${JSON.stringify(selected)}`);
    }
    await page.close();
  }
} finally {
  await browser.close();
  await server.stop();
}
process.exit(failed() ? 1 : 0);
