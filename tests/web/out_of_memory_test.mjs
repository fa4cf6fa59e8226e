// A piece of a text too large for the wasm heap of a page built with a small one: the
// fatal-error box of the desktop programs with the bytes that were asked for, and after it the page
// answers the next query (from a fresh worker and module).
//   node out_of_memory_test.mjs SMALL_HEAP_SITE_FOLDER
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { check, failed, launch, serve } from './harness.mjs';

const [site] = process.argv.slice(2);
const texts = JSON.parse(readFileSync(join(site, 'texts.js'), 'utf8')
  .replace(/^\/\/.*\n/, '').replace(/^export default Object\.freeze\(/, '').replace(/\);\s*$/, ''));
const server = await serve(site);
const browser = await launch();
try {
  const page = await browser.newPage();
  await page.goto(`${server.origin}/`, { waitUntil: 'load' });
  const characters = 3 * 1024 * 1024;  // in pieces of kPiece characters, each a 9 * kPiece result
  const text = '啊阿'.repeat(characters / 2);
  await page.$eval('#input', (e, n) => { e.value = '啊阿'.repeat(n); }, characters / 2);
  await page.click('#query');
  await page.waitForSelector('#messageBox[open]', { timeout: 60000 });
  const box = await page.evaluate(() => ({
    caption: document.getElementById('messageCaption').textContent,
    text: document.getElementById('messageText').textContent,
    modal: document.getElementById('messageBox').matches(':modal'),
    input: document.getElementById('input').value.length,
  }));
  const match = box.text.match(/^(.*)\r\n\r\n(.*?)(\d+)(.*)\r\n$/s);
  const bytes = match ? Number(match[3]) : NaN;
  // The requests the query of a piece makes, any of which may be the one that fails: its UTF-16,
  // its code page 936 bytes, the result, the result's UTF-8.
  const piece = 1 << 18;
  const asked = [2 * piece, 9 * piece, 10 * piece];
  check(box.caption === texts.errorCaption && box.modal && match !== null &&
        match[1] === texts.runtimeError &&
        match[2] === `${texts.errorMessageLabel}${texts.outOfMemoryBefore}` &&
        match[4] === texts.outOfMemoryAfter && asked.includes(bytes),
        `the modal box ${JSON.stringify(box.caption)}: ${JSON.stringify(box.text)}`);
  check(box.input === text.length, 'the input box keeps its text');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#messageBox:not([open])');
  await page.$eval('#input', (e) => { e.value = '啊阿'; });
  await page.click('#query');
  await page.waitForFunction(() => document.getElementById('input').value === '');
  const next = await page.$eval('#results', (e) => e.textContent);
  check(next === '啊(1601) 阿(1602) ', `the next query answers: ${JSON.stringify(next)}`);
} finally {
  await browser.close();
  await server.stop();
}
process.exit(failed() ? 1 : 0);
