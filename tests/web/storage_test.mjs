// The history and the page offline, in headless chromium:
// - no history yet: 查看历史 says so and offers no download;
// - the site's data cleared while the page is open: 保存 and 查看历史 go on;
// - two tabs saving 100 blocks each at once: all 200 blocks whole, each tab's newest first;
// - offline: after the first visit, with the server stopped, a reload still answers a query, and
//   an address the page has not kept gets its offline page;
// - a new version waits while the old one's pages are open, and its line's button switches the
//   page to it, all of it new; another open tab keeps the old files; the old cache goes with the
//   last old page;
// - each way the browser's storage fails, in a browser of its own: the failure's exact text.
//   node storage_test.mjs SITE_FOLDER
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { check, failed, freePort, launch, serve } from './harness.mjs';

const [site] = process.argv.slice(2);
const texts = JSON.parse(readFileSync(join(site, 'texts.js'), 'utf8')
  .replace(/^\/\/.*\n/, '').replace(/^export default Object\.freeze\(/, '').replace(/\);\s*$/, ''));
const copy = mkdtempSync(join(tmpdir(), 'quwei-site-'));
cpSync(site, copy, { recursive: true });
const port = await freePort();
let server = await serve(copy, port);
const browser = await launch();

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function query(page, text) {
  await page.bringToFront();  // a tab in the background gets no animation frames to wait on
  await page.$eval('#input', (e, t) => { e.value = t; }, text);
  await page.click('#query');
  await page.waitForFunction(() => document.getElementById('input').value === '');
  return page.$eval('#results', (e) => e.textContent);
}

// The message box's text once it is open.
async function message(page, caption) {
  await page.waitForSelector('#messageBox[open]');
  const text = await page.$eval('#messageText', (e) => e.textContent);
  if (caption) check(await page.$eval('#messageCaption', (e) => e.textContent) === caption, `  under ${caption}`);
  await page.click('#closeMessage');
  return text;
}
const statusIs = (page, text) =>
  page.waitForFunction((t) => document.getElementById('status').textContent === t, {}, text);

try {
  // No history yet: the desktop's line, and no download of an empty file.
  const first = await browser.newPage();
  await first.goto(`${server.origin}/`, { waitUntil: 'load' });
  await first.click('#viewHistory');
  const none = await message(first, texts.noticeCaption);
  check(none === texts.noHistoryYet && !(await first.$eval('#historyWindow', (e) => e.open)),
        `查看历史 with no history says ${none} and shows no history window`);

  // The site's data cleared while the page is open (the browser closes the database under it).
  await query(first, '啊');
  await first.click('#save');
  await statusIs(first, texts.saved);
  const cdp = await first.createCDPSession();
  await cdp.send('Storage.clearDataForOrigin', { origin: server.origin, storageTypes: 'indexeddb' });
  await query(first, '阿');
  await first.$eval('#status', (e) => { e.textContent = ''; });
  await first.click('#save');
  await first.waitForFunction(() => document.getElementById('status').textContent !== '' ||
                              document.getElementById('messageBox').open);
  const afterClear = await first.$eval('#status', (e) => e.textContent);
  const cleared = await first.evaluate(async () => (await import('./history.js')).readHistory()
    .catch((error) => String(error)));
  check(afterClear === texts.saved && cleared === '阿(1602) \r\n\r\n',
        `the site's data cleared while the page is open: 保存 ${afterClear}, the history ${JSON.stringify(cleared)}`);
  await cdp.send('Storage.clearDataForOrigin', { origin: server.origin, storageTypes: 'indexeddb' });
  await first.close();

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

  // Offline: the worker has the page; the server goes. A second tab of this version stays open
  // through the update below.
  const page = tabs[0];
  await page.reload({ waitUntil: 'load' });
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((r) => navigator.serviceWorker.addEventListener('controllerchange', r, { once: true }));
    }
  });
  const other = await browser.newPage();
  await other.goto(`${server.origin}/`, { waitUntil: 'load' });
  await server.stop();
  await page.reload({ waitUntil: 'load' });
  const offline = await query(page, '啊阿');
  check(offline === '啊(1601) 阿(1602) ', `offline, with the server stopped, a reload answers: ${JSON.stringify(offline)}`);
  const stray = await browser.newPage();
  const answer = await stray.goto(`${server.origin}/no/such/page?x=1`, { waitUntil: 'load' });
  const strayPage = await stray.evaluate(() => ({
    text: document.body.textContent, link: document.querySelector('a').href,
  }));
  const strayFile = await page.evaluate(() => fetch('no-such-file.png').then(() => 'answered', (e) => e.name));
  check(answer.status() === 503 && strayPage.text.includes(texts.offlineText) &&
        strayPage.link === `${server.origin}/` && strayFile === 'TypeError',
        `offline, an address not kept: ${answer.status()}, the offline page linking to ${strayPage.link}; a file not kept: a network error`);
  await stray.close();

  // A new version: a changed style sheet and so a new worker. It waits: the open page keeps the
  // old files and shows the line that a new version is ready.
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
  const isNew = (tab) => tab.evaluate(async () => (await (await fetch('style.css')).text()).includes('version 2'));
  await page.bringToFront();
  await page.waitForSelector('#update:not([hidden])');
  const line = await page.$eval('#update', (e) => e.textContent.trim());
  check(!(await isNew(page)) && line.startsWith(texts.updateReady),
        `the open page keeps getting the old version's files, and says: ${line}`);

  // Its button: the page loads again, the new version's whole.
  await page.$eval('#input', (e) => { e.value = 'kept?'; });
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#reload')]);
  const switched = await page.evaluate(async () => ({
    css: [...document.styleSheets].some((sheet) => [...sheet.cssRules].some((r) => r.cssText.includes('version 2'))) ||
         (await (await fetch('style.css')).text()).includes('version 2'),
    line: document.getElementById('update').hidden,
  }));
  check(switched.css && switched.line && await isNew(page), 'the line\'s button switches the page to the new version at once');
  check(await query(page, '中文') === '中(5448) 文(4636) ', 'and it answers');
  // The other tab, of the old version, still gets the old files, and says a new one is ready.
  await other.bringToFront();
  await other.waitForSelector('#update:not([hidden])');
  check(!(await isNew(other)) && await query(other, '啊') === '啊(1601) ',
        'another tab of the old version still gets the old files alone, and answers');
  await other.close();
  // Once no page of the old version is open, its cache goes.
  const fresh = await browser.newPage();
  await fresh.goto(`${server.origin}/`, { waitUntil: 'load' });
  const versions = () => fresh.evaluate(async () => (await caches.keys()).filter((k) => k !== 'quwei-record'));
  for (let i = 0; i < 100 && (await versions()).length > 1; ++i) {
    await pause(50);
    if (i % 20 === 19) await fresh.reload({ waitUntil: 'load' });
  }
  const keys = await versions();
  check(keys.length === 1 && keys[0].endsWith('v2') && !oldKeys.includes(keys[0]) && await isNew(fresh),
        `a page opened later has the new version alone: caches ${keys.join(', ')} (before: ${oldKeys.join(', ')})`);
  // Each way the browser's storage fails, in a browser of its own: 保存 and 查看历史 say what
  // failed and why in Chinese, then what to do, never the browser's own message.
  const blocked = { preferences: { profile: { default_content_setting_values: { cookies: 2 } } } };
  const failure = (what, reason, hint) => `${what}${texts.reasonSeparator}${reason}\n${hint}`;
  const denied = (what) => failure(what, texts.storageDeniedReason, texts.storageDeniedHint);
  const cases = [
    // what, the browser's settings, what the page meets, 保存's text, 查看历史's text
    ['site data blocked ("The user denied permission to access the database.")', blocked, null,
     denied(texts.saveFailed), denied(texts.viewHistoryFailed)],
    ['no IndexedDB', {}, () => { Object.defineProperty(window, 'indexedDB', { value: undefined }); },
     failure(texts.saveFailed, texts.storageMissingReason, texts.storageMissingHint),
     failure(texts.viewHistoryFailed, texts.storageMissingReason, texts.storageMissingHint)],
    ['storage refused ("The operation is insecure.")', {}, () => {
      IDBFactory.prototype.open = () => { throw new DOMException('The operation is insecure.', 'SecurityError'); };
    }, denied(texts.saveFailed), denied(texts.viewHistoryFailed)],
    ['a full quota (an error with no message)', {}, 'quota',
     failure(texts.saveFailed, texts.storageFullReason, texts.storageFullHint), texts.noHistoryYet],
  ];
  // A result that does not compress to nothing: random characters of GB 2312's first level.
  const random = Buffer.alloc(2 * 40000);
  for (let i = 0; i < random.length; i += 2) {
    random[i] = 0xB0 + Math.floor(Math.random() * 39);
    random[i + 1] = 0xA1 + Math.floor(Math.random() * 89);
  }
  const randomText = new TextDecoder('gbk').decode(random);
  for (const [what, settings, meet, saveText, viewText] of cases) {
    const own = await launch(settings);
    try {
      const tab = await own.newPage();
      if (typeof meet === 'function') await tab.evaluateOnNewDocument(meet);
      await tab.goto(`${server.origin}/`, { waitUntil: 'load' });
      if (meet === 'quota') {
        const session = await tab.createCDPSession();
        await session.send('Storage.overrideQuotaForOrigin', { origin: server.origin, quotaSize: 100000 });
      }
      await query(tab, meet === 'quota' ? randomText : '啊');
      await tab.click('#save');
      const saved = await message(tab);
      await tab.click('#viewHistory');
      const viewed = await message(tab);
      check(saved === saveText && viewed === viewText,
            `${what}: ${JSON.stringify(saved)}; ${JSON.stringify(viewed)}`);
    } finally {
      await own.close();
    }
  }
} finally {
  await browser.close();
  await server.stop();
  rmSync(copy, { recursive: true, force: true });
}
process.exit(failed() ? 1 : 0);
