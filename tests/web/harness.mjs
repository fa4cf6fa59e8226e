// What the page's tests share: the npm packages from the build's folder (tests/web/npm-ci.sh),
// a static server on 127.0.0.1 for a folder (Python's http.server, from Debian's python3), and
// Debian's chromium, headless, with a fresh profile and no network of its own.
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const npmFolder = resolve(process.env.QUWEI_WEB_NPM ?? new URL('../../build/web/npm/', import.meta.url).pathname);
export const requireNpm = createRequire(join(npmFolder, 'package.json'));

// chromium from the setting QUWEI_CHROMIUM, or the one on PATH.
export function chromiumPath() {
  if (process.env.QUWEI_CHROMIUM) return process.env.QUWEI_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {}
  }
  throw new Error('no chromium on PATH (set QUWEI_CHROMIUM)');
}

// Flags that keep Chromium off the network it would reach on its own; --no-sandbox only as
// root, where Chromium will not start without it.
export function chromiumFlags() {
  const flags = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                 '--disable-component-update', '--disable-sync', '--disable-default-apps',
                 '--disable-features=Translate,MediaRouter,OptimizationHints', '--metrics-recording-only',
                 '--no-default-browser-check', '--password-store=basic'];
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  return flags;
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

async function waitForPort(port, ms = 10000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const ok = await new Promise((resolve) => {
      const s = net.connect(port, '127.0.0.1', () => { s.end(); resolve(true); });
      s.on('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`nothing listens on port ${port}`);
}

// A static server for `folder`; stop() ends exactly that process.
export async function serve(folder, port) {
  port ??= await freePort();
  const child = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1',
                                  '--directory', folder], { stdio: 'ignore' });
  await waitForPort(port);
  return {
    origin: `http://127.0.0.1:${port}`,
    port,
    async stop() {
      if (child.exitCode !== null) return;
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await gone;
    },
  };
}

// A headless chromium with a profile of its own, removed on close; `preferences` are the
// profile's settings, as the browser's settings page would write them (a minimum font size,
// blocked site data).
export async function launch({ preferences, ...options } = {}) {
  const puppeteer = requireNpm('puppeteer-core');
  const profile = mkdtempSync(join(tmpdir(), 'quwei-chromium-'));
  if (preferences) {
    mkdirSync(join(profile, 'Default'));
    writeFileSync(join(profile, 'Default', 'Preferences'), JSON.stringify(preferences));
  }
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(),
    headless: true,
    userDataDir: profile,
    args: chromiumFlags(),
    ...options,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Gives `page` a window.queryGbk(bytes): the module's result for code page 936 bytes as they
// stand, in code page 936 (what quwei-cli --gbk gives), copied into and out of the module's heap
// as the page's own query copies its text. The page does not ship it: it loads the page's module
// (quwei.js) and calls page.cpp's quwei_query_gbk.
export function installQueryGbk(page) {
  return page.evaluate(async () => {
    const { default: createQuwei } = await import('./quwei.js');
    const m = await createQuwei();
    window.queryGbk = (bytes) => {
      const at = bytes.length === 0 ? 0 : m._malloc(bytes.length);
      if (bytes.length !== 0 && at === 0) throw new Error(`no heap for ${bytes.length} bytes`);
      let status;
      try {
        m.HEAPU8.set(bytes, at);
        status = m._quwei_query_gbk(at, bytes.length);
      } finally {
        if (at !== 0) m._free(at);
      }
      if (status !== 0) throw new Error(`the query failed with status ${status}`);
      const data = m._quwei_result_data();
      const result = m.HEAPU8.slice(data, data + m._quwei_result_size());
      m._quwei_result_free();
      return result;
    };
  });
}

// A check that counts: a message and a failure count for the test's exit code.
let failures = 0;
export function check(ok, what) {
  if (ok) {
    console.log(`ok   ${what}`);
  } else {
    failures += 1;
    console.log(`FAIL ${what}`);
  }
  return ok;
}
export function failed() {
  return failures;
}
