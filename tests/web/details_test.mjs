// The second view, 编码详情, in headless chromium: its table against native quwei-cli --table
// for a set of names, the copy buttons' lines, its readings of codes against quwei-cli --explain,
// the links between the views, offline after the first visit, axe-core with rows in the table,
// and the phone layout at 360 x 640.
//   node details_test.mjs SITE_FOLDER QUWEI_CLI [SCREENSHOT_FOLDER]
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { check, failed, launch, requireNpm, serve } from './harness.mjs';

const [site, cli, shots] = process.argv.slice(2);
const axeSource = readFileSync(requireNpm.resolve('axe-core/axe.min.js'), 'utf8');
const names = ['张三', '王玥', '張個', '陳大文', '萧爱国', '喆堃', '买买提·艾力', '覃中丰', 'A李𠀀'];
const kNone = '----';

const server = await serve(site);
const browser = await launch();
try {
  await browser.defaultBrowserContext().overridePermissions(server.origin,
    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const page = await browser.newPage();
  const foreign = [];
  page.on('request', (r) => {
    const url = new URL(r.url());
    if (!['data:', 'blob:'].includes(url.protocol) && url.origin !== server.origin) foreign.push(r.url());
  });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewport({ width: 1024, height: 720 });
  await page.goto(`${server.origin}/`, { waitUntil: 'networkidle0' });
  const shot = async (name) => { if (shots) await page.screenshot({ path: join(shots, name), fullPage: true }); };

  // From the main window to the view by its link.
  await Promise.all([page.waitForNavigation({ waitUntil: 'networkidle0' }), page.click('nav.views a[href="details.html"]')]);
  check(new URL(page.url()).pathname === '/details.html', `the link leads to ${page.url()}`);

  const type = async (id, text) => {
    await page.$eval(`#${id}`, (e, t) => { e.value = t; e.dispatchEvent(new Event('input')); }, text);
  };
  const rowsShown = () => page.$$eval('#rows tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));

  // The table against quwei-cli --table, row by row: the 区位码 by the form rule (0000 outside
  // GB 2312), ---- for a code that is not there, GB 18030 for every character.
  const text = names.join('\n');
  await type('text', text);
  const table = execFileSync(cli, ['--table'], { input: text, encoding: 'utf8' }).trimEnd().split('\n').slice(1)
    .map((line) => line.split('\t'));
  await page.waitForFunction((n) => document.querySelectorAll('#rows tr').length === n, {}, table.length);
  const rows = await rowsShown();
  const expected = table.map(([c, quwei, guobiao, neima, unicode, gb18030, mainland, taiwan]) =>
    [c, quwei || '0000', guobiao || kNone, neima || kNone, unicode, gb18030 || neima, mainland || kNone, taiwan || kNone]);
  const differing = expected.filter((row, i) => JSON.stringify(row) !== JSON.stringify(rows[i]?.slice(0, 8)));
  check(rows.length === expected.length && differing.length === 0,
        `the table equals quwei-cli --table for ${table.length} characters` +
        (differing.length ? `; first differing: ${JSON.stringify(differing[0])}` : ''));
  const notes = Object.fromEntries(rows.map((r) => [r[0], r[8]]));
  check(notes['張'].includes('张（5337）') && notes['張'].includes('0000') && rows.find((r) => r[0] === '張')[1] === '0000',
        `張 keeps 0000 with the suggestion 张 (5337): ${notes['張']}`);
  check(notes['玥'].includes('通用规范汉字表'), `玥's notes: ${notes['玥']}`);
  const headers = await page.$$eval('#codes thead th[scope="col"]', (hs) => hs.map((h) => h.textContent));
  check(headers.join(' ') === '字 区位码 国标码 机内码 Unicode GB 18030 电码（大陆） 电码（台湾） 说明',
        `the header cells: ${headers.join(' ')}`);
  await shot('details-desktop.png');

  // The copy buttons: each column as one line.
  await type('text', '张三玥');
  await page.waitForFunction(() => document.querySelectorAll('#rows tr').length === 3);
  const copied = [];
  for (const column of [1, 0, 6, 7]) {
    const buttons = await page.$$('#copyRow button');
    await buttons[column].click();
    await page.waitForFunction(() => document.getElementById('copyStatus').textContent !== '');
    copied.push(await page.evaluate(() => navigator.clipboard.readText()));
    await page.$eval('#copyStatus', (e) => { e.textContent = ''; });
  }
  check(JSON.stringify(copied) === JSON.stringify(['5337 4093 0000', '张 三 玥', '1728 0005 8819', '---- 0005 8760']),
        `the copy buttons give ${JSON.stringify(copied)}`);

  // The readings: what quwei-cli --explain writes, for the same lines.
  const questions = '3021\nDFC2 0x3473 B4F3H\n祝座大\n12345';
  await type('codeInput', questions);
  // (12345 is no code: quwei-cli says so on standard error and exits 1, and the view shows why.)
  const explained = spawnSync(cli, ['--explain'], { input: questions, encoding: 'utf8' }).stdout;
  await page.waitForFunction(() => document.getElementById('readings').textContent.length > 0);
  const readings = await page.$eval('#readings', (e) => e.textContent);
  check(readings === explained, `the readings equal quwei-cli --explain (${readings.length} characters)`);
  check(readings.includes('作区位码：第 30 区第 21 位 → 镜') && readings.includes('→ 区位码 6334 → 呗'),
        'the readings hold 3021 as 镜 and DFC2 as 呗');

  // axe-core, with rows in the table and readings shown.
  await page.evaluate(axeSource);
  const axe = await page.evaluate(async () => (await window.axe.run(document)).violations
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
  check(axe.length === 0, `axe-core finds nothing${axe.length ? ': ' + axe.join('; ') : ''}`);

  // Offline: once the worker has the files, the view works with no network at all.
  await page.evaluate(async () => { await navigator.serviceWorker.ready; });
  await page.reload({ waitUntil: 'networkidle0' });
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: 'load' });
  await type('text', '中文信息');
  await page.waitForFunction(() => document.querySelectorAll('#rows tr').length === 4, { timeout: 10000 })
    .catch(() => {});
  const offline = (await rowsShown()).map((r) => r[6]).join(' ');
  check(offline === '0022 2429 0207 1873', `offline, 中文信息 gives the mainland codes ${offline}`);
  await page.goto(`${server.origin}/`, { waitUntil: 'load' });
  check(await page.$('nav.views a[href="details.html"]') !== null, 'offline, the main window and its link are there');
  await page.setOfflineMode(false);

  // The phone: nothing wider than the screen; the table scrolls in its own box.
  await page.setViewport({ width: 360, height: 640, isMobile: true, hasTouch: true });
  await page.goto(`${server.origin}/details.html`, { waitUntil: 'networkidle0' });
  await type('text', '张三玥');
  await page.waitForFunction(() => document.querySelectorAll('#rows tr').length === 3);
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  check(width <= 360, `at 360 x 640 the page is ${width} pixels wide`);
  const small = await page.$$eval('button, nav a', (es) => es.filter((e) => {
    const r = e.getBoundingClientRect();
    return r.width > 0 && (r.height < 24 || r.width < 24);
  }).map((e) => e.textContent));
  check(small.length === 0, `every button and view link is at least 24 pixels: ${small.join(' ')}`);
  await shot('details-phone.png');

  check(errors.length === 0, `no script error${errors.length ? ': ' + errors.join('; ') : ''}`);
  check(foreign.length === 0, `no request to another origin${foreign.length ? ': ' + foreign.join(' ') : ''}`);
} finally {
  await browser.close();
  await server.stop();
}
process.exit(failed() ? 1 : 0);
