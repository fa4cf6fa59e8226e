// The history and the page offline, in headless chromium:
// - two tabs saving 100 blocks each at once: all 200 blocks whole, each tab's newest first;
// - offline: after the first visit, with the server stopped, a reload still answers a query;
// - a new version replaces the old one whole: an open page keeps the old files, a page opened
//   after it gets the new ones, and the old version's cache is gone.
//   node storage_test.mjs SITE_FOLDER
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { check, failed, freePort, launch, serve } from './harness.mjs';

const [site] = process.argv.slice(2);
const copy = mkdtempSync(join(tmpdir(), 'quwei-site-'));
cpSync(site, copy, { recursive: true });
const port = await freePort();
let server = await serve(copy, port);
const browser = await launch();

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function query(page, text) {
  await page.$eval('#input', (e, t) => { e.value = t; }, text);
  await page.click('#query');
  await page.waitForFunction(() => document.getElementById('input').value === '');
  return page.$eval('#results', (e) => e.textContent);
}

try {
  // Two tabs at once, each block long enough that a torn one would show.
  const tabs = [await browser.newPage(), await browser.newPage()];
  for (const tab of tabs) await tab.goto(`${server.origin}/`, { waitUntil: 'load' });
  await Promise.all(tabs.map((tab, t) => tab.evaluate(async (t) => {
    const { saveHistory } = await import('./history.js');
    for (let i = 0; i < 100; ++i) {
      await saveHistory(`tab ${t} block ${String(i).padStart(3, '0')} ${'啊(1601) '.repeat(400)}end`);
    }
  }, t)));
  const history = await tabs[0].evaluate(async () => (await import('./history.js')).readHistory());
  const blocks = history.split('\r\n\r\n');
  const last = blocks.pop();
  const whole = blocks.filter((b) => /^tab [01] block \d{3} (啊\(1601\) ){400}end$/.test(b));
  const order = [0, 1].map((t) => whole.filter((b) => b.startsWith(`tab ${t}`)).map((b) => +b.slice(12, 15)));
  const newestFirst = order.every((o) => o.length === 100 && o.every((n, i) => n === 99 - i));
  check(last === '' && blocks.length === 200 && whole.length === 200 && newestFirst,
        `two tabs x 100 saves: ${whole.length} of ${blocks.length} blocks whole, each tab's newest first`);
  await tabs[1].close();

  // A tab killed while it saves a large block: the history is the old one or has the block whole.
  const before = await tabs[0].evaluate(async () => (await import('./history.js')).readHistory());
  const doomed = await browser.newPage();
  await doomed.goto(`${server.origin}/`, { waitUntil: 'load' });
  await doomed.evaluate(async () => {
    const { saveHistory } = await import('./history.js');
    window.saving = saveHistory(`killed ${'中(5448) '.repeat(2 * 1024 * 1024)}end`);
  });
  const session = await doomed.createCDPSession();
  const crashed = new Promise((resolve) => doomed.once('error', resolve));
  session.send('Page.crash').catch(() => {});  // the renderer dies; the call gets no answer
  await Promise.race([crashed, pause(10000)]);
  await Promise.race([doomed.close().catch(() => {}), pause(5000)]);
  const after = await tabs[0].evaluate(async () => (await import('./history.js')).readHistory());
  const added = after.slice(0, after.length - before.length);
  check(after.endsWith(before) &&
        (added === '' || /^killed (中\(5448\) ){2097152}end\r\n\r\n$/.test(added)),
        `a tab killed while saving: the history ${added === '' ? 'as it was' : 'with the whole new block'}`);

  // Offline: the worker has the page; the server goes.
  const page = tabs[0];
  await page.reload({ waitUntil: 'load' });
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((r) => navigator.serviceWorker.addEventListener('controllerchange', r, { once: true }));
    }
  });
  await server.stop();
  await page.reload({ waitUntil: 'load' });
  const offline = await query(page, '啊阿');
  check(offline === '啊(1601) 阿(1602) ', `offline, with the server stopped, a reload answers: ${JSON.stringify(offline)}`);

  // A new version: a changed style sheet and so a new worker.
  const oldKeys = await page.evaluate(() => caches.keys());
  writeFileSync(join(copy, 'style.css'), readFileSync(join(copy, 'style.css'), 'utf8') + '\n/* version 2 */\n');
  writeFileSync(join(copy, 'sw.js'), readFileSync(join(copy, 'sw.js'), 'utf8').replace(/quwei-(\w+)/, 'quwei-$1v2'));
  server = await serve(copy, port);
  await page.reload({ waitUntil: 'load' });
  await page.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    await r.update();
    const next = r.installing ?? r.waiting;
    if (next && next.state !== 'installed') {
      await new Promise((resolve) => next.addEventListener('statechange', () => {
        if (next.state === 'installed' || next.state === 'activated') resolve();
      }));
    }
  });
  const stillOld = await page.evaluate(async () => (await (await fetch('style.css')).text()).includes('version 2'));
  check(!stillOld, 'the open page keeps getting the old version\'s files');
  await page.close();
  const fresh = await browser.newPage();
  await fresh.goto(`${server.origin}/`, { waitUntil: 'load' });
  // The closed page may still be going when this one opened under the old worker; the new one
  // takes over once it has gone, and the next load is the new version's.
  const waited = await fresh.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    if (!r.waiting) return false;
    const next = r.waiting;
    await new Promise((resolve) => {
      next.addEventListener('statechange', () => next.state === 'activated' && resolve());
    });
    return true;
  });
  if (waited) await fresh.reload({ waitUntil: 'load' });
  await fresh.evaluate(async () => {
    for (let i = 0; i < 100 && !(await caches.keys()).every((k) => k.endsWith('v2')); ++i) {
      await new Promise((r) => setTimeout(r, 50));
    }
  });
  const now = await fresh.evaluate(async () => ({
    css: (await (await fetch('style.css')).text()).includes('version 2'),
    keys: await caches.keys(),
  }));
  check(now.css && now.keys.length === 1 && now.keys[0].endsWith('v2') && !oldKeys.includes(now.keys[0]),
        `a page opened later has the new version alone: caches ${now.keys.join(', ')} (before: ${oldKeys.join(', ')})`);
  check(await query(fresh, '中文') === '中(5448) 文(4636) ', 'and answers');
} finally {
  await browser.close();
  await server.stop();
  rmSync(copy, { recursive: true, force: true });
}
process.exit(failed() ? 1 : 0);
