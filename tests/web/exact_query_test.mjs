// The page's query is the native one: through the page's module, the result for every one- and
// two-byte input equals what native quwei-cli --gbk gives for the same
// bytes, and texts typed into the input box give exactly the results box text that quwei-cli
// gives for their code page 936 bytes, each line break as CR LF.
//   node exact_query_test.mjs SITE_FOLDER QUWEI_CLI
// The inputs go to both sides as the same texts: each single byte alone (as the end of a text),
// then every two-byte input in one text, each followed by CR LF, and all of them back to back. A
// process per two-byte input costs about a minute; one text holds the same bytes for both sides,
// whatever rule the query cuts them by. QUWEI_WEB_EXHAUSTIVE=1 queries each two-byte input alone
// as well, on both sides (65,536 runs of quwei-cli, four at a time).
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { check, failed, installQueryGbk, launch, serve } from './harness.mjs';

const [site, cli] = process.argv.slice(2);
const texts = JSON.parse(readFileSync(join(site, 'texts.js'), 'utf8')
  .replace(/^\/\/.*\n/, '').replace(/^export default Object\.freeze\(/, '').replace(/\);\s*$/, ''));
const native = (bytes) => execFileSync(cli, ['--gbk'], { input: Buffer.from(bytes), maxBuffer: 1 << 28 });

const singles = [...Array(256).keys()].map((b) => Buffer.from([b]));
const pairs = Buffer.alloc(2 * 65536);
const pairsWithLineEnds = Buffer.alloc(4 * 65536);
for (let p = 0; p < 65536; ++p) {
  pairs[2 * p] = pairsWithLineEnds[4 * p] = p >> 8;
  pairs[2 * p + 1] = pairsWithLineEnds[4 * p + 1] = p & 0xFF;
  pairsWithLineEnds[4 * p + 2] = 0x0D;
  pairsWithLineEnds[4 * p + 3] = 0x0A;
}

// Typed into the box: what is typed, and its code page 936 bytes where iconv's CP936 does not
// give them (a character that code page 936 cannot hold is "?").
const typed = [
  { text: '啊阿' }, { text: '中文' }, { text: '啊，阿' }, { text: '丂Ａ〇' }, { text: 'a中文' },
  { text: 'x中' }, { text: '啊\n阿' }, { text: '啊\n\n阿\n' }, { text: '1' }, { text: '16(' },
  { text: ')啊' }, { text: '   ' }, { text: '' }, { text: '齄鼾' }, { text: '한국' , gbk: '??' },
  { text: '😀啊', gbk: '?\xB0\xA1' },
];

const server = await serve(site);
const browser = await launch();
try {
  const page = await browser.newPage();
  await page.goto(`${server.origin}/`, { waitUntil: 'load' });
  await installQueryGbk(page);
  const queryAll = (inputs) => page.evaluate(async (inputs) => {
    const fromBase64 = (s) => Uint8Array.from(atob(s), (c) => c.charCodeAt(0));
    const out = [];
    for (const input of inputs) {
      const result = window.queryGbk(fromBase64(input));
      let binary = '';
      for (let i = 0; i < result.length; i += 0x8000) {
        binary += String.fromCharCode(...result.subarray(i, i + 0x8000));
      }
      out.push(btoa(binary));
    }
    return out;
  }, inputs.map((b) => b.toString('base64')));

  const inputs = [...singles, pairsWithLineEnds, pairs];
  const results = (await queryAll(inputs)).map((s) => Buffer.from(s, 'base64'));
  let differing = 0;
  for (let b = 0; b < 256; ++b) {
    if (!results[b].equals(native(singles[b]))) {
      if (++differing <= 5) console.log(`  byte ${b.toString(16)}: page ${results[b].toString('hex')}`);
    }
  }
  check(differing === 0, 'each of the 256 single bytes gives the native result');
  check(results[256].equals(native(pairsWithLineEnds)),
        `the 65,536 two-byte inputs, each with CR LF, give the native ${results[256].length} bytes`);
  check(results[257].equals(native(pairs)),
        `the 65,536 two-byte inputs back to back give the native ${results[257].length} bytes`);

  if (process.env.QUWEI_WEB_EXHAUSTIVE === '1') {
    const page = await browser.newPage();
    await page.goto(`${server.origin}/`, { waitUntil: 'load' });
    await installQueryGbk(page);
    const web = Buffer.from(await page.evaluate(async () => {
      const parts = [];
      for (let p = 0; p < 65536; ++p) parts.push(window.queryGbk(new Uint8Array([p >> 8, p & 0xFF])));
      // Each result with its length in front, as base64.
      let binary = '';
      for (const r of parts) binary += String.fromCharCode(r.length) + String.fromCharCode(...r);
      return btoa(binary);
    }), 'base64');
    const run = (input) => new Promise((resolve, reject) => {
      const child = spawn(cli, ['--gbk'], { stdio: ['pipe', 'pipe', 'inherit'] });
      const chunks = [];
      child.stdout.on('data', (d) => chunks.push(d));
      child.on('close', (code) => (code === 0 ? resolve(Buffer.concat(chunks)) : reject(new Error(`exit ${code}`))));
      child.stdin.end(input);
    });
    const nativeOf = new Array(65536);
    let next = 0;
    await Promise.all([0, 1, 2, 3].map(async () => {
      while (next < 65536) {
        const p = next++;
        nativeOf[p] = await run(Buffer.from([p >> 8, p & 0xFF]));
      }
    }));
    let at = 0, differing = 0;
    for (let p = 0; p < 65536; ++p) {
      const length = web[at];
      const result = web.subarray(at + 1, at + 1 + length);
      at += 1 + length;
      if (!result.equals(nativeOf[p]) && ++differing <= 5) console.log(`  pair ${p.toString(16)}: page ${result.toString('hex')}`);
    }
    check(differing === 0, 'each of the 65,536 two-byte inputs alone gives the native result');
    await page.close();
  }

  for (const { text, gbk } of typed) {
    await page.$eval('#results', (e) => { e.textContent = 'old'; });
    if (text === '') {
      // 查询 of an empty input box keeps what the results box shows, and says so.
      await page.$eval('#input', (e) => e.dispatchEvent(new Event('input')));
      await page.click('#query');
      await page.waitForFunction((t) => document.getElementById('status').textContent === t, {}, texts.emptyInputKept);
      check(await page.$eval('#results', (e) => e.textContent) === 'old',
            `typed "": the results box keeps its text, and the status line says ${texts.emptyInputKept}`);
      continue;
    }
    await page.focus('#input');
    for (const [i, line] of text.split('\n').entries()) {
      if (i > 0) await page.keyboard.press('Enter');
      if (line) await page.keyboard.sendCharacter(line);
    }
    await page.click('#query');
    await page.waitForFunction(() => document.getElementById('results').textContent !== 'old');
    const shown = await page.$eval('#results', (e) => e.textContent);
    const left = await page.$eval('#input', (e) => e.value);
    const bytes = gbk !== undefined
      ? Buffer.from(gbk, 'latin1')
      : execFileSync('iconv', ['-f', 'UTF-8', '-t', 'CP936'], { input: text.replaceAll('\n', '\r\n') });
    const expected = execFileSync('iconv', ['-f', 'CP936', '-t', 'UTF-8'], { input: native(bytes) }).toString();
    // The status line counts the characters (one space each) and the entries of that result.
    const counted = `${texts.queryStatusBefore}${expected.split(' ').length - 1}${texts.queryStatusMiddle}` +
                    `${expected.split('(').length - 1}${texts.queryStatusAfter}`;
    const status = await page.$eval('#status', (e) => e.textContent);
    check(shown === expected && left === '' && status === counted,
          `typed ${JSON.stringify(text)}: ${JSON.stringify(shown)}, the input box emptied; ${status}`);
  }
} finally {
  await browser.close();
  await server.stop();
}
process.exit(failed() ? 1 : 0);
