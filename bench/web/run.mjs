// The web page's figures, each against its baseline in the same run:
// - the wasm query (the page's queryGbk, in headless chromium, copying in and out of the module
//   included) against native quwei-cli --gbk (the whole process) on the same 16 MiB input;
// - 1 MiB of text pasted into the input box: from 查询 to the result shown (painted);
// - the first load's bytes over the wire, gzip-compressed, both views (index.html and details.html
//   and everything the worker caches), against the 200 KB budget.
//   node bench/web/run.mjs SITE_FOLDER QUWEI_CLI [RUNS]      (medians of RUNS, default 7)
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launch, serve } from '../../tests/web/harness.mjs';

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
  await page.evaluate(async (b64) => {
    window.benchInput = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    window.benchQuery = (await import('./query.js')).queryGbk;
  }, input.toString('base64'));
  const wasm = [], native = [];
  let wasmBytes = 0, nativeBytes = 0;
  for (let r = 0; r < runs; ++r) {
    const [ms, size] = await page.evaluate(async () => {
      const t = performance.now();
      const result = await window.benchQuery(window.benchInput);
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
