// The page as a user has it, in headless chromium: the main window's texts, its tab order, the
// query (a double click keeps its result, Ctrl+Enter runs it, the status line counts it), the
// About window (modal, closed by Esc and by its button), two saves newest first, the history
// view and its download, 复制结果, a text file opened or dropped in each of its encodings, the
// install check, axe-core on the main window and the About window, the phone layout at 360 x
// 640, 退出 in a fresh tab and in an app's window, and no request to any other origin.
//   node window_test.mjs SITE_FOLDER [SCREENSHOT_FOLDER]
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { check, failed, launch, requireNpm, serve } from './harness.mjs';

const [site, shots] = process.argv.slice(2);
const texts = JSON.parse(readFileSync(join(site, 'texts.js'), 'utf8')
  .replace(/^\/\/.*\n/, '').replace(/^export default Object\.freeze\(/, '').replace(/\);\s*$/, ''));
const axeSource = readFileSync(requireNpm.resolve('axe-core/axe.min.js'), 'utf8');
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

const server = await serve(site);
const browser = await launch();
const downloads = mkdtempSync(join(tmpdir(), 'quwei-downloads-'));
try {
  const page = await browser.newPage();
  const foreign = [];
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (!['data:', 'blob:'].includes(url.protocol) && url.origin !== server.origin) foreign.push(r.url());
  });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // Anything the page's policy refused (an inline script, an eval, another origin) shows here.
  await page.evaluateOnNewDocument(() => {
    window.refused = [];
    document.addEventListener('securitypolicyviolation', (e) => window.refused.push(`${e.violatedDirective} ${e.blockedURI}`));
    // Counts the page's requests to keep its storage.
    window.persistAsked = 0;
    const persist = navigator.storage.persist.bind(navigator.storage);
    navigator.storage.persist = () => { window.persistAsked += 1; return persist(); };
  });
  await page.setViewport({ width: 1024, height: 720 });
  await page.goto(`${server.origin}/`, { waitUntil: 'networkidle0' });
  const shot = async (name) => { if (shots) await page.screenshot({ path: join(shots, name) }); };

  // Texts, in the order the window shows them.
  const shown = await page.evaluate(() => ({
    title: document.title,
    description: document.querySelector('meta[name="description"]').content,
    theme: document.querySelector('meta[name="theme-color"]').content,
    titleBar: getComputedStyle(document.getElementById('caption')).backgroundColor,
    labels: [...document.querySelectorAll('main .label')].map((e) => e.textContent),
    buttons: [...document.querySelectorAll('main button')]
      .sort((a, b) => a.getBoundingClientRect().left - b.getBoundingClientRect().left)
      .map((e) => e.textContent),
    kai: getComputedStyle(document.getElementById('results')).fontFamily,
    red: getComputedStyle(document.getElementById('results')).color,
    focused: document.activeElement.id,
  }));
  const hex = (rgb) => '#' + rgb.match(/\d+/g).slice(0, 3).map((n) => (+n).toString(16).padStart(2, '0')).join('');
  check(shown.title === texts.pageTitle && shown.title.includes('汉字区位码查询') &&
        shown.description === texts.pageDescription && shown.theme === hex(shown.titleBar),
        `the title ${shown.title}, a description, the theme colour ${shown.theme} of the title bar`);
  check(JSON.stringify(shown.labels) ===
        JSON.stringify([texts.inputLabel, texts.resultsLabel, texts.creditLine]),
        `the labels and the credit line: ${shown.labels.join(' / ')}`);
  check(JSON.stringify(shown.buttons) === JSON.stringify([texts.queryCaption, texts.saveCaption,
          texts.viewHistoryCaption, texts.shortcutCaption, texts.aboutButtonCaption, texts.exitCaption]),
        `the six buttons left to right: ${shown.buttons.join(' ')}`);
  check(/楷体/.test(shown.kai) && /AR PL UKai CN/.test(shown.kai) && shown.red === 'rgb(238, 0, 0)',
        `the results box red, in ${shown.kai}`);
  check(shown.focused === 'input', 'the input box has the focus at start');

  // Tab order: the layout's order read backwards, round to the input box again.
  const order = [];
  for (let i = 0; i < 12; ++i) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement.id));
  }
  check(order.join(',') ===
          'query,results,save,viewHistory,exit,shortcut,about,copy,open,queryView,detailsView,input',
        `Tab goes ${order.join(' ')}`);
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  check(await page.evaluate(() => document.activeElement.id) === 'detailsView',
        'Shift+Tab goes back to the last link under the window');

  // The query, and two saves: newest first, each block the results and CR LF CR LF.
  const query = async (text) => {
    await page.$eval('#input', (e, t) => { e.value = t; }, text);
    await page.click('#query');
    await page.waitForFunction(() => document.getElementById('input').value === '');
    return page.$eval('#results', (e) => e.textContent);
  };
  const first = await query('啊阿');
  check(first === '啊(1601) 阿(1602) ', `查询 shows ${JSON.stringify(first)} and empties the input box`);
  const status = () => page.$eval('#status', (e) => e.textContent);
  const statusIs = (text) => page.waitForFunction((t) => document.getElementById('status').textContent === t, {}, text);
  await statusIs(`${texts.queryStatusBefore}2${texts.queryStatusMiddle}2${texts.queryStatusAfter}`);
  check(true, `the status line after it: ${await status()}`);
  await page.click('#save');
  await statusIs(texts.saved);
  check(true, `a 保存 that worked says ${await status()}`);

  // A double click on 查询: the second click finds the input box empty and keeps the result.
  await page.$eval('#input', (e) => { e.value = '张三 x'; });
  await page.click('#query', { count: 2 });
  // The actions run in turn: once 关于 has opened its window, both queries have run.
  await page.click('#about');
  await page.waitForSelector('#aboutWindow[open]');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#aboutWindow:not([open])');
  const doubled = await page.$eval('#results', (e) => e.textContent);
  check(doubled === '张(5337) 三(4093)   ' && await status() ===
        `${texts.queryStatusBefore}4${texts.queryStatusMiddle}2${texts.queryStatusAfter}`,
        `a double click on 查询 keeps its result ${JSON.stringify(doubled)}: ${await status()}`);
  // Ctrl+Enter in the input box is 查询; Enter alone breaks the line.
  await page.focus('#input');
  await page.keyboard.type('啊');
  await page.keyboard.press('Enter');
  check(await page.$eval('#input', (e) => e.value) === '啊\n', 'Enter breaks the line in the input box');
  await page.keyboard.type('阿');
  await page.keyboard.down('Control');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Control');
  await page.waitForFunction(() => document.getElementById('input').value === '');
  const byKeys = await page.$eval('#results', (e) => e.textContent);
  check(byKeys === '啊(1601)  阿(1602) ', `Ctrl+Enter queries: ${JSON.stringify(byKeys)}`);
  await query('啊阿');
  await shot('web-desktop.png');
  const second = await query('中文');
  await page.click('#save');
  await pause(300);
  check(await page.evaluate(() => window.persistAsked) === 1, 'the first save asks the browser to keep the storage');
  await page.click('#viewHistory');
  await page.waitForSelector('#historyWindow[open]');
  const history = await page.$eval('#historyText', (e) => e.textContent);
  const expected = `${second}\r\n\r\n${first}\r\n\r\n`;
  check(history === expected,
        `the history view shows both blocks, newest first: ${JSON.stringify(history)}`);
  await shot('web-history.png');
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.click('#download');
  let file = null;
  for (let i = 0; i < 50 && !file; ++i) {
    await pause(100);
    file = readdirSync(downloads).find((f) => f === 'allbak.txt') ?? null;
  }
  const bytes = file ? readFileSync(join(downloads, file)) : Buffer.alloc(0);
  check(bytes.equals(Buffer.concat([Buffer.from([0xEF, 0xBB, 0xBF]), Buffer.from(expected)])),
        `the download is allbak.txt, UTF-8 with a byte-order mark, ${bytes.length} bytes`);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#historyWindow:not([open])');

  // The About window: modal (the main window takes no click), Esc and its button close it.
  await page.click('#about');
  await page.waitForSelector('#aboutWindow[open]');
  const about = await page.evaluate(() => ({
    modal: document.getElementById('aboutWindow').matches(':modal'),
    focused: document.activeElement.id,
    text: document.getElementById('aboutText').value,
    caption: document.getElementById('aboutCaption').textContent,
  }));
  check(about.modal && about.focused === 'closeAbout', 'the About window is modal, the focus on 关闭窗口');
  check(about.text === texts.aboutText.replaceAll('\r\n', '\n') && about.caption === texts.aboutCaption,
        'the About window has its caption and its eleven lines');
  await page.keyboard.press('Tab');
  check(await page.evaluate(() => document.activeElement.id) === 'closeAbout', 'Tab stays on 关闭窗口');
  await page.mouse.click(10, 10);  // outside the dialog, on the main window's place
  await page.keyboard.press('Enter');
  check(await page.evaluate(() => document.getElementById('aboutWindow').open), 'Enter does not close it');
  const axeRun = async (what, context) => {
    await page.evaluate(axeSource);
    const r = await page.evaluate((c) => window.axe.run(c), context);
    for (const v of r.violations) console.log(`  ${v.id}: ${v.help} (${v.nodes.length})`);
    check(r.violations.length === 0, `axe-core: no violations on ${what} (${r.passes.length} rules pass)`);
  };
  await axeRun('the About window', '#aboutWindow');
  await shot('web-about.png');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#aboutWindow:not([open])');
  await page.click('#about');
  await page.waitForSelector('#aboutWindow[open]');
  await page.keyboard.press('Space');
  await page.waitForSelector('#aboutWindow:not([open])');
  check(await page.$eval('#results', (e) => e.textContent) === second, 'Esc and the space bar on 关闭窗口 close it; the boxes keep their texts');
  await axeRun('the main window', 'body');

  // A result of many blocks: Ctrl+A in the results box and a copy give the whole text, and a
  // selection across blocks exactly its characters, with no line break between the blocks.
  const long = await query('啊阿中文'.repeat(5000));
  const copied = await page.evaluate(() => {
    const results = document.getElementById('results');
    const copy = () => {
      const data = new DataTransfer();
      document.dispatchEvent(new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true }));
      return data.getData('text/plain');
    };
    results.focus();
    results.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', ctrlKey: true, bubbles: true, cancelable: true }));
    const all = copy();
    const blocks = [...results.children];
    const range = document.createRange();
    // The text node and offset of a block's n-th character: a block on the screen has each entry in a span.
    const point = (block, n) => {
      const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
      for (let t = walker.nextNode(); t; n -= t.length, t = walker.nextNode()) if (n <= t.length) return [t, n];
    };
    range.setStart(...point(blocks[0], 5));
    range.setEnd(...point(blocks[2], 7));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    const part = copy();
    const expected = blocks[0].textContent.slice(5) + blocks[1].textContent + blocks[2].textContent.slice(0, 7);
    return { blocks: blocks.length, all, part, expected };
  });
  check(copied.blocks > 2 && copied.all === long && long.length === 160000 &&
        copied.part === copied.expected && !copied.part.includes('\n'),
        `a ${long.length}-character result in ${copied.blocks} blocks: Ctrl+A and copy give all of it, a selection its part`);

  // 复制结果: the whole result on the clipboard, and 已复制.
  await browser.defaultBrowserContext().overridePermissions(server.origin, ['clipboard-read', 'clipboard-write']);
  await page.click('#copy');
  await statusIs(texts.copied);
  const clipboard = await page.evaluate(() => navigator.clipboard.readText());
  check(clipboard === long, `复制结果 puts the ${clipboard.length}-character result on the clipboard and says ${await status()}`);

  // A text file as the input, opened or dropped: each encoding it may come in gives the same text.
  const files = mkdtempSync(join(tmpdir(), 'quwei-files-'));
  const text = '啊阿\r\n中文 x€';
  const utf16be = Buffer.from(text, 'utf16le').swap16();
  const cases = [
    ['UTF-8', Buffer.from(text)],
    ['UTF-8 with a byte-order mark', Buffer.concat([Buffer.from([0xEF, 0xBB, 0xBF]), Buffer.from(text)])],
    ['UTF-16 LE with a byte-order mark', Buffer.concat([Buffer.from([0xFF, 0xFE]), Buffer.from(text, 'utf16le')])],
    ['UTF-16 BE with a byte-order mark', Buffer.concat([Buffer.from([0xFE, 0xFF]), utf16be])],
    ['GBK', Buffer.from([0xB0, 0xA1, 0xB0, 0xA2, 0x0D, 0x0A, 0xD6, 0xD0, 0xCE, 0xC4, 0x20, 0x78, 0x80])],
  ];
  const picker = await page.$('#file');
  for (const [encoding, bytes] of cases) {
    const path = join(files, `${encoding.replace(/\W+/g, '-')}.txt`);
    writeFileSync(path, bytes);
    await page.$eval('#input', (e) => { e.value = ''; });
    await picker.uploadFile(path);
    await page.waitForFunction(() => document.getElementById('input').value !== '');
    const value = await page.$eval('#input', (e) => e.value);
    check(value === text.replace('\r\n', '\n'), `a ${encoding} file opened: ${JSON.stringify(value)}, ${await status()}`);
  }
  const dropped = await page.evaluate(async () => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array([0xD6, 0xD0, 0xCE, 0xC4])], '中文.txt', { type: 'text/plain' }));
    document.getElementById('results').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    const end = Date.now() + 10000;
    while (document.getElementById('input').value !== '中文' && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
    return document.getElementById('input').value;
  });
  check(dropped === '中文', `a GBK file dropped on the page: ${JSON.stringify(dropped)}`);
  const notText = join(files, 'picture.png');
  writeFileSync(notText, Buffer.from([0x89, 0x50, 0x4E, 0x47]));
  await picker.uploadFile(notText);
  await statusIs(`${texts.openFileFailed}${texts.reasonSeparator}${texts.notTextFileReason}`);
  check(await page.$eval('#input', (e) => e.value) === '中文', `a picture is not opened: ${await status()}`);
  rmSync(files, { recursive: true, force: true });

  // Installable: Chromium names no error.
  const installability = await cdp.send('Page.getInstallabilityErrors');
  check(installability.installabilityErrors.length === 0,
        `installable: ${JSON.stringify(installability.installabilityErrors)}`);

  // Phone: nothing scrolls sideways, every button at least 44 pixels high.
  await page.setViewport({ width: 360, height: 640, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  // The phone view loads the page again (a mobile viewport); a long result must not push the
  // buttons off the screen.
  await query('啊阿中文'.repeat(400));
  const phone = await page.evaluate(() => ({
    width: document.documentElement.scrollWidth,
    height: document.documentElement.scrollHeight,
    heights: [...document.querySelectorAll('main button')].map((b) => b.getBoundingClientRect().height),
    bottom: document.getElementById('credit').getBoundingClientRect().bottom,
  }));
  check(phone.width <= 360 && phone.height <= 640 && phone.heights.every((h) => h >= 44) && phone.bottom <= 640,
        `phone 360 x 640: ${phone.width} x ${phone.height} px, buttons ${phone.heights.join('/')} px high, all on the screen`);
  await shot('web-phone.png');
  await page.click('#about');
  await page.waitForSelector('#aboutWindow[open]');
  await shot('web-phone-about.png');

  // 创建快捷方式, last (the browser's install dialog, which headless chromium does not show, holds
  // the input): the install prompt, or a line on how to install.
  await page.keyboard.press('Escape');
  const prompted = await page.evaluate(() => new Promise((resolve) => {
    document.getElementById('shortcut').click();
    setTimeout(() => resolve(document.getElementById('messageBox').open
      ? document.getElementById('messageText').textContent : 'the install prompt'), 300);
  }));
  check(prompted === 'the install prompt' || prompted === texts.shortcutByHand, `创建快捷方式: ${prompted}`);

  // 退出 in a tab opened afresh, which Chromium lets a script close (here one that a page opened,
  // and the window.close() of a page of its own closes it): it stays, and says why.
  const openTab = async (prepare) => {
    const opened = new Promise((resolve) => browser.once('targetcreated', resolve));
    await page.evaluate(() => { window.open('about:blank', '_blank'); });
    const tab = await (await opened).page();
    if (prepare) await prepare(tab);
    await tab.goto(`${server.origin}/`, { waitUntil: 'load' });
    return tab;
  };
  const closes = (tab) => new Promise((resolve) => tab.once('close', () => resolve(true)));
  const probe = await openTab();
  const probeClosed = closes(probe);
  await probe.evaluate(() => { window.close(); });
  check(await Promise.race([probeClosed, pause(10000).then(() => false)]), 'such a tab is one a script may close');
  const fresh = await openTab();
  await fresh.click('#exit');
  await fresh.waitForSelector('#messageBox[open]');
  await pause(500);
  const exitLine = await fresh.$eval('#messageText', (e) => e.textContent);
  check(!fresh.isClosed() && exitLine === texts.exitInTab, `退出 in a fresh tab leaves it open: ${exitLine}`);
  await fresh.close();
  // In an installed app's window (its display mode stood in for here), 退出 closes it.
  const app = await openTab((tab) => tab.evaluateOnNewDocument(() => {
    const real = window.matchMedia.bind(window);
    window.matchMedia = (query) => (/display-mode: standalone/.test(query)
      ? { matches: true, media: query, addEventListener() {}, removeEventListener() {} } : real(query));
  }));
  const closed = closes(app);
  await app.click('#exit');
  check(await Promise.race([closed, pause(10000).then(() => false)]), '退出 in an app\'s window closes it');
  check(foreign.length === 0, `no request to any other origin ${foreign.join(' ')}`);
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
  const refused = await page.evaluate(() => window.refused);
  check(/default-src 'self'/.test(policy) && /script-src 'self' 'wasm-unsafe-eval';/.test(policy) &&
        !/unsafe-inline|unsafe-eval'/.test(policy.replace("'wasm-unsafe-eval'", '')) && refused.length === 0,
        `the policy allows this origin alone, with no inline script and no eval, and refused nothing ${refused.join(' ')}`);
  check(errors.length === 0, `no script error ${errors.join(' ')}`);
} finally {
  await browser.close();
  await server.stop();
  rmSync(downloads, { recursive: true, force: true });
}
process.exit(failed() ? 1 : 0);
