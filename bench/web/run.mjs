// The web page's figures, each against its baseline in the same run:
// - the wasm query (the module's query of code page 936 bytes, in headless chromium, copying in
//   and out of the module included) against native quwei-cli --gbk (the whole process) on the same 16 MiB input;
// - 1 MiB of text pasted into the input box: from 查询 to the result shown (painted);
// - 1, 4 and 16 MiB pasted: 查询 to the whole result shown against the query's own time, and the
//   longest main-thread task meanwhile; 保存, 查看历史 and Ctrl+A, Ctrl+C of the 16 MiB result;
// - the first load's bytes over the wire, gzip-compressed, both views (index.html and details.html
//   and everything the worker caches), against the 200 KB budget.
//   node bench/web/run.mjs SITE_FOLDER QUWEI_CLI [RUNS]      (medians of RUNS, default 7)
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { installQueryGbk, launch, serve } from '../../tests/web/harness.mjs';

const [site, cli, runsArg] = process.argv.slice(2);
const runs = Number(runsArg ?? 7);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// A text like what people paste: GB 2312 characters of zones 16 to 87, with a line break and an
// ASCII word now and then; the same bytes every run.
function sampleGbk(bytes) {
  const out = Buffer.alloc(bytes);
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff);
  let i = 0;
  while (i + 2 <= bytes) {
    const r = next() % 100;
    if (r === 0 && i + 2 <= bytes) { out[i++] = 0x0D; out[i++] = 0x0A; continue; }
    if (r === 1) { out[i++] = 0x61 + (next() % 26); continue; }
    out[i++] = 0xB0 + (next() % 72);
    out[i++] = 0xA1 + (next() % 94);
  }
  while (i < bytes) out[i++] = 0x20;
  return out;
}

const work = mkdtempSync(join(tmpdir(), 'quwei-bench-web-'));
const server = await serve(site);
const browser = await launch({ protocolTimeout: 600000 });
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 720 });
  await page.goto(`${server.origin}/`, { waitUntil: 'load' });

  // 16 MiB: wasm against native, alternately, so that both see the same machine.
  const input = sampleGbk(16 << 20);
  const file = join(work, 'in.gbk');
  writeFileSync(file, input);
  await installQueryGbk(page);
  await page.evaluate((b64) => {
    window.benchInput = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  }, input.toString('base64'));
  const wasm = [], native = [];
  let wasmBytes = 0, nativeBytes = 0;
  for (let r = 0; r < runs; ++r) {
    const [ms, size] = await page.evaluate(async () => {
      const t = performance.now();
      const result = window.queryGbk(window.benchInput);
      return [performance.now() - t, result.length];
    });
    wasm.push(ms);
    wasmBytes = size;
    const t = process.hrtime.bigint();
    const p = spawnSync('sh', ['-c', `"$0" --gbk < "$1" | wc -c`, cli, file], { encoding: 'utf8' });
    native.push(Number(process.hrtime.bigint() - t) / 1e6);
    nativeBytes = Number(p.stdout.trim());
  }
  if (wasmBytes !== nativeBytes) throw new Error(`the results differ in size: ${wasmBytes} and ${nativeBytes}`);
  const w = median(wasm), n = median(native);
  console.log(`16 MiB query: wasm ${w.toFixed(0)} ms, native quwei-cli --gbk ${n.toFixed(0)} ms ` +
              `(${(16 / (w / 1000)).toFixed(0)} and ${(16 / (n / 1000)).toFixed(0)} MiB/s); ` +
              `wasm speed / native speed = ${(n / w).toFixed(2)} (target >= 0.5); result ${wasmBytes} bytes`);

  // 1 MiB pasted (1 MiB as code page 936, as the desktop programs' figure counts it): the text
  // as the input box holds it, then 查询 to the result painted.
  const pasted = execFileSync('iconv', ['-f', 'CP936', '-t', 'UTF-8'],
                              { input: sampleGbk(1 << 20), maxBuffer: 1 << 26 })
    .toString().replaceAll('\r\n', '\n');
  const shown = [];
  let resultLength = 0;
  for (let r = 0; r < runs; ++r) {
    const [ms, length] = await page.evaluate(async (text) => {
      const input = document.getElementById('input');
      const results = document.getElementById('results');
      results.replaceChildren();
      input.value = text;
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const t = performance.now();
      document.getElementById('query').click();
      while (input.value !== '') await new Promise((r) => setTimeout(r, 0));
      // Shown: laid out and painted, the frame after the one that took the text.
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return [performance.now() - t, results.textContent.length];
    }, pasted);
    shown.push(ms);
    resultLength = length;
  }
  console.log(`1 MiB pasted (${Buffer.byteLength(pasted)} bytes of UTF-8, ${pasted.length} characters): ` +
              `查询 to the ${resultLength}-character result shown, median ${median(shown).toFixed(0)} ms ` +
              `(runs: ${shown.map((x) => x.toFixed(0)).join(' ')}; target < 1000, aim 300)`);

  // Pasted texts of 1, 4 and 16 MiB (as code page 936): from the click on 查询 to the whole result
  // shown (the input box emptied, which the page does once the last block is in the box, and two
  // frames), and the longest main-thread task meanwhile (PerformanceObserver, longtask); against
  // the wasm query's own time, queryText of query.js on the same text in one go on the page.
  await page.evaluate(() => {
    window.benchTasks = [];
    new PerformanceObserver((list) => { window.benchTasks.push(...list.getEntries()); })
      .observe({ type: 'longtask' });
    // The longest task that started at `from` or later (an entry comes some time after its task).
    window.benchLongest = (from) => Math.max(0, ...window.benchTasks.filter((e) => e.startTime >= from).map((e) => e.duration));
  });
  const settle = () => page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
  // The query's own time on a page of its own (another browser context, so another process),
  // whose garbage the page under test does not have to collect.
  const context = await browser.createBrowserContext();
  const ownPage = await context.newPage();
  await ownPage.goto(`${server.origin}/`, { waitUntil: 'load' });
  for (const mib of [1, 4, 16]) {
    const text = execFileSync('iconv', ['-f', 'CP936', '-t', 'UTF-8'],
                              { input: sampleGbk(mib << 20), maxBuffer: 1 << 28 })
      .toString().replaceAll('\r\n', '\n');
    await page.evaluate((t) => { window.benchText = t; }, text);
    await ownPage.evaluate((t) => { window.benchText = t; }, text);
    const toShown = [], own = [], longest = [], emptied = [];
    let resultLength = 0;
    for (let r = 0; r < runs; ++r) {
      await page.evaluate(async () => {
        document.getElementById('input').value = window.benchText;
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 200))));
      });
      const [from, ms] = await page.evaluate(async () => {
        const input = document.getElementById('input');
        const t = performance.now();
        document.getElementById('query').click();
        while (input.value !== '') await new Promise((r) => setTimeout(r, 5));
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        return [t, performance.now() - t];
      });
      await settle();
      longest.push(await page.evaluate((from, ms) => window.benchLongest(from), from));
      toShown.push(ms);
      const [ownMs, length] = await ownPage.evaluate(async () => {
        const { queryText } = await import('./query.js');
        const t = performance.now();
        const result = await queryText(window.benchText);
        return [performance.now() - t, result.length];
      });
      own.push(ownMs);
      resultLength = length;
      // The input box's own emptying, alone: the browser's text area given the text and then ''.
      emptied.push(await page.evaluate(async () => {
        const input = document.getElementById('input');
        input.value = window.benchText;
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 200))));
        const t = performance.now();
        input.value = '';
        return performance.now() - t;
      }));
    }
    const s = median(toShown), o = median(own);
    console.log(`${mib} MiB pasted (${text.length} characters): 查询 to the ${resultLength}-character result shown ` +
                `${s.toFixed(0)} ms, the query's own time ${o.toFixed(0)} ms: ${(s / o).toFixed(2)} x (target <= 3 x); ` +
                `longest main-thread task ${Math.max(...longest).toFixed(0)} ms (runs: ${longest.map((x) => x.toFixed(0)).join(' ')}; target <= 200); ` +
                `of it the input box's emptying alone, median ${median(emptied).toFixed(0)} ms`);
  }

  // The last 16 MiB result: 保存 (the history emptied first, so that it holds this block alone),
  // 查看历史 to the whole history in its view, and Ctrl+A, Ctrl+C to the clipboard holding the text.
  await browser.defaultBrowserContext().overridePermissions(server.origin, ['clipboard-read', 'clipboard-sanitized-write']);
  const saves = [], views = [], copies = [], saveTasks = [];
  for (let r = 0; r < runs; ++r) {
    await page.evaluate(() => new Promise((resolve, reject) => {
      const request = indexedDB.deleteDatabase('quwei');
      request.onsuccess = resolve;
      request.onerror = () => reject(request.error);
    }));
    await settle();
    const from = await page.evaluate(() => performance.now());
    saves.push(await page.evaluate(async () => {
      const { shownParts } = await import('./blocks.js');
      const { saveHistory } = await import('./history.js');
      const t = performance.now();
      await saveHistory(shownParts(document.getElementById('results')));
      return performance.now() - t;
    }));
    views.push(await page.evaluate(async () => {
      const history = document.getElementById('historyText');
      const t = performance.now();
      document.getElementById('viewHistory').click();
      while (!document.getElementById('historyWindow').open ||
             !history.lastElementChild?.textContent.endsWith('\r\n\r\n')) {
        await new Promise((r) => setTimeout(r, 5));
      }
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return performance.now() - t;
    }));
    await settle();
    saveTasks.push(await page.evaluate((from) => window.benchLongest(from), from));
    await page.keyboard.press('Escape');
    await page.focus('#results');
    const t = Date.now();
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyA');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
    const same = await page.evaluate(async () => {
      const { shownText } = await import('./blocks.js');
      return await navigator.clipboard.readText() === shownText(document.getElementById('results'));
    });
    copies.push(Date.now() - t);
    if (!same) throw new Error('the copy is not the result');
  }
  await context.close();
  console.log(`16 MiB result: 保存 ${median(saves).toFixed(0)} ms, 查看历史 ${median(views).toFixed(0)} ms (target < 2000 each; ` +
              `longest main-thread task of the two ${Math.max(...saveTasks).toFixed(0)} ms); ` +
              `Ctrl+A, Ctrl+C to the clipboard holding it exactly ${median(copies).toFixed(0)} ms`);

  // First load: every file the page fetches on a first visit (all of site/: the worker fetches
  // what the page itself did not), each gzip-compressed.
  const files = readdirSync(site);
  let raw = 0, gz9 = 0;
  for (const f of files) {
    const data = readFileSync(join(site, f));
    raw += data.length;
    gz9 += gzipSync(data, { level: 9 }).length;
  }
  const wasmGz = gzipSync(readFileSync(join(site, 'quwei.wasm')), { level: 9 }).length;
  console.log(`first load: ${files.length} files, ${raw} bytes, gzip -9 ${gz9} bytes (${(gz9 / 1000).toFixed(1)} KB); ` +
              `of it quwei.wasm ${wasmGz} bytes; budget 200 KB for both views: ${(gz9 / 200000).toFixed(2)} of it`);
} finally {
  await browser.close();
  await server.stop();
  rmSync(work, { recursive: true, force: true });
}
