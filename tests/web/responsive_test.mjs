// The page never frozen, in headless chromium:
// - 16 MiB pasted: 查询 to the whole result shown within a generous bound (the old page took
//   minutes), no main-thread task over 1.5 s meanwhile (the old page's was the whole query, minutes;
//   the 200 ms target is bench/web's, which a loaded machine's test would miss), the progress
//   shown, and the result the one the module gives for the text in one go on the page;
// - Ctrl+A and Ctrl+C in that result's box (real keys): the clipboard holds the result exactly,
//   and 保存 and 查看历史 afterwards stay quick;
// - 停止 during a query: the input box and the results box as they were, the next query answered;
// - a text longer than the page takes: refused before the work starts, in Chinese, with the size;
// - a module load that fails (the network): said in Chinese, and the next 查询 loads it again;
// - a browser without WebAssembly exceptions: told, in Chinese, that it is too old.
//   node responsive_test.mjs SITE_FOLDER
import { cpSync, mkdtempSync, readFileSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { check, chromiumFlags, failed, launch, serve } from './harness.mjs';

const [site] = process.argv.slice(2);
const texts = JSON.parse(readFileSync(join(site, 'texts.js'), 'utf8')
  .replace(/^\/\/.*\n/, '').replace(/^export default Object\.freeze\(/, '').replace(/\);\s*$/, ''));
const failedBecause = (reason) => `${texts.queryFailed}${texts.reasonSeparator}${reason}`;

const server = await serve(site);
const browser = await launch({ protocolTimeout: 600000 });

// Every GB 2312 character of zones 16 to 87, a line break after each 999 of them: `mib` MiB as
// code page 936. (The lines are long because the input box's own emptying takes about 2 µs a
// line, which is the browser's and would blur what this test is after, the page's own tasks.)
const fillInput = (page, mib) => page.evaluate((mib) => {
  const pairs = [];
  for (let lead = 0xB0; lead <= 0xF7; ++lead) for (let trail = 0xA1; trail <= 0xFE; ++trail) pairs.push(lead, trail);
  const all = new TextDecoder('gbk').decode(new Uint8Array(pairs)).repeat(2);
  const lines = [];
  for (let n = 0; n < (mib << 20) / 2; n += 1000) lines.push(all.slice(n % 6000, n % 6000 + 999));
  document.getElementById('input').value = lines.join('\n');
  return document.getElementById('input').value.length;
}, mib);

// The message box's text, once it is open, and the box closed again.
async function message(page) {
  await page.waitForSelector('#messageBox[open]', { timeout: 120000 });
  const text = await page.$eval('#messageText', (e) => e.textContent);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#messageBox:not([open])');
  return text;
}

async function queryShort(page, text) {
  await page.$eval('#input', (e, t) => { e.value = t; }, text);
  await page.click('#query');
  await page.waitForFunction(() => document.getElementById('input').value === '', { timeout: 60000 });
  return page.$eval('#results', (e) => e.textContent);
}

try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await browser.defaultBrowserContext().overridePermissions(server.origin, ['clipboard-read', 'clipboard-sanitized-write']);
  await page.goto(`${server.origin}/`, { waitUntil: 'load' });

  // 16 MiB: the time, the long tasks, the progress, the result.
  const length = await fillInput(page, 16);
  const big = await page.evaluate(async () => {
    const tasks = [];
    new PerformanceObserver((list) => { tasks.push(...list.getEntries()); }).observe({ type: 'longtask' });
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 200))));
    const input = document.getElementById('input');
    const text = input.value;
    const start = performance.now();
    document.getElementById('query').click();
    while (input.value !== '') await new Promise((r) => setTimeout(r, 20));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const ms = performance.now() - start;
    await new Promise((r) => setTimeout(r, 100));  // the observer's last entries
    const longest = Math.max(0, ...tasks.filter((e) => e.startTime >= start).map((e) => e.duration));
    const { shownText } = await import('./blocks.js');
    const { queryText } = await import('./query.js');
    const shown = shownText(document.getElementById('results'));
    return { ms, longest, same: shown === await queryText(text), length: shown.length };
  });
  console.log(`  16 MiB (${length} characters): shown in ${big.ms.toFixed(0)} ms, the longest task ${big.longest.toFixed(0)} ms`);
  check(big.same && big.length > 8 * 1000000 * 7 && big.ms < 120000,
        `16 MiB pasted: the whole ${big.length}-character result, the query's own, shown within 120 s`);
  check(big.longest <= 1500, `no main-thread task over 1.5 s meanwhile (the longest ${big.longest.toFixed(0)} ms)`);

  // Ctrl+A and Ctrl+C, real keys, in the 16 MiB result: the clipboard holds the text exactly.
  await page.focus('#results');
  const started = Date.now();
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  const copy = await page.evaluate(async () => {
    const { shownText } = await import('./blocks.js');
    const copied = await navigator.clipboard.readText();
    return { same: copied === shownText(document.getElementById('results')), length: copied.length,
             painted: document.getElementById('results').classList.contains('allSelected') };
  });
  const copyMs = Date.now() - started;
  check(copy.same && copy.painted && copyMs < 30000,
        `Ctrl+A, Ctrl+C: the clipboard holds the ${copy.length} characters exactly (${copyMs} ms), the box painted as selected`);
  const saveStart = Date.now();
  await page.click('#save');
  await page.click('#viewHistory');
  await page.waitForSelector('#historyWindow[open]', { timeout: 120000 });
  const viewed = await page.evaluate(async () => {
    const { shownText } = await import('./blocks.js');
    return shownText(document.getElementById('historyText')) === `${shownText(document.getElementById('results'))}\r\n\r\n`;
  });
  const saveMs = Date.now() - saveStart;
  check(viewed && saveMs < 60000, `then 保存 and 查看历史: the whole block in the history view (${saveMs} ms)`);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#historyWindow:not([open])');

  // A query of some seconds: its progress, then 停止; the input box keeps its text, the results
  // box its result, and the next query answers.
  const before = await queryShort(page, '张三');
  await fillInput(page, 48);
  const typed = await page.$eval('#input', (e) => e.value);
  await page.click('#query');
  await page.waitForSelector('#progress:not([hidden])', { timeout: 60000 });
  const shares = [];
  for (let i = 0; i < 2; ++i) {
    await page.waitForFunction((last) => document.getElementById('progressBar').value > last, { timeout: 60000 }, shares.at(-1) ?? 0);
    shares.push(await page.$eval('#progressBar', (e) => e.value));
  }
  const focused = await page.evaluate(() => document.activeElement.id);
  await page.focus('#input');
  await page.keyboard.type('x');  // refused while the query runs
  await page.click('#stop');
  await page.waitForSelector('#progress[hidden]');
  const stopped = await page.evaluate((typed) => ({
    input: document.getElementById('input').value === typed,
    results: document.getElementById('results').textContent,
  }), typed);
  check(shares[0] > 0 && shares[1] > shares[0] && shares[1] < 1 && focused === 'stop',
        `the progress shown, growing (${shares.map((x) => x.toFixed(2)).join(', ')}), the focus moved from 查询 to 停止`);
  check(stopped.input && stopped.results === before, `停止: the input box and the results box (${JSON.stringify(before)}) as they were`);
  const after = await queryShort(page, '李四');
  check(after === '李(3278) 四(4336) ', `after 停止 the next query answers from a fresh worker: ${JSON.stringify(after)}`);

  // Too long: refused before any work, with the sizes in units of ten thousand characters.
  const longest = await page.evaluate(async () => (await import('./querying.js')).kLongestText);
  await page.$eval('#input', (e, n) => { e.style.display = 'none'; e.value = 'a'.repeat(n + 1); }, longest);
  await page.click('#query');
  const tooLong = await message(page);
  const size = (n) => Math.ceil(n / 10000);
  check(tooLong === failedBecause(`${texts.tooLongBefore}${size(longest + 1)}${texts.tooLongMiddle}${size(longest)}${texts.tooLongAfter}`) &&
        await page.$eval('#input', (e, n) => e.value.length === n + 1, longest),
        `a text of ${longest + 1} characters: ${JSON.stringify(tooLong)}, the input box kept`);
  await page.$eval('#input', (e) => { e.value = ''; e.style.display = ''; });
  await page.close();

  // The module's download fails (the worker made at load and the first 查询 both): said so;
  // the next 查询 loads it. The site is a copy without quwei.wasm, put back for that next 查询.
  // (Not refused by request interception: a worker that the page makes after its first one has
  // its requests held by the interception and never handed to the test.)
  const bare = mkdtempSync(join(tmpdir(), 'quwei-site-'));
  cpSync(site, bare, { recursive: true });
  renameSync(join(bare, 'quwei.wasm'), join(bare, 'quwei.wasm.away'));
  const bareServer = await serve(bare);
  try {
    const offline = await browser.newPage();
    await offline.setBypassServiceWorker(true);
    await offline.goto(`${bareServer.origin}/`, { waitUntil: 'networkidle0' });
    await offline.$eval('#input', (e) => { e.value = '啊阿'; });
    await offline.click('#query');
    const notLoaded = await message(offline);
    const kept = await offline.$eval('#input', (e) => e.value);
    renameSync(join(bare, 'quwei.wasm.away'), join(bare, 'quwei.wasm'));
    const loaded = await queryShort(offline, '啊阿');
    check(notLoaded === failedBecause(texts.moduleNotLoadedReason) && kept === '啊阿' &&
          loaded === '啊(1601) 阿(1602) ',
          `a failed load (no quwei.wasm on the server): ${JSON.stringify(notLoaded)}, the input kept; the next 查询 gives ${JSON.stringify(loaded)}`);
    await offline.close();
  } finally {
    await bareServer.stop();
    rmSync(bare, { recursive: true, force: true });
  }
} finally {
  await browser.close();
}

// A browser without the WebAssembly exceptions the module is built with.
const old = await launch({ args: [...chromiumFlags(), '--js-flags=--no-wasm-legacy-eh'] });
try {
  const page = await old.newPage();
  await page.goto(`${server.origin}/`, { waitUntil: 'load' });
  await page.$eval('#input', (e) => { e.value = '啊阿'; });
  await page.click('#query');
  const tooOld = await message(page);
  check(tooOld === failedBecause(texts.browserTooOldReason), `a browser without WebAssembly exceptions: ${JSON.stringify(tooOld)}`);
} finally {
  await old.close();
  await server.stop();
}
process.exit(failed() ? 1 : 0);
