// Lighthouse (npm, pinned in tests/web's lock file) on the served page with its mobile preset,
// in Debian's chromium (CHROME_PATH): the scores of Performance, Accessibility, Best Practices
// and SEO, and every audit below full marks. With --check it fails when Accessibility, Best
// Practices or SEO is below 95 (Performance, a timing, is for the benchmark to hold).
//   node bench/web/lighthouse.mjs [--check] [--page=PATH] SITE_FOLDER [REPORT.json]
// (PATH: a page of the site other than its first, details.html for the second view.)
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromiumFlags, chromiumPath, npmFolder, serve } from '../../tests/web/harness.mjs';

const pageArg = process.argv.find((a) => a.startsWith('--page='));
const args = process.argv.slice(2).filter((a) => a !== pageArg);
const pagePath = pageArg ? pageArg.slice('--page='.length) : '';
const checking = args[0] === '--check';
const [site, reportArg] = checking ? args.slice(1) : args;
const work = mkdtempSync(join(tmpdir(), 'quwei-lighthouse-'));
const report = reportArg ?? join(work, 'report.json');
const server = await serve(site);
try {
  const flags = [...chromiumFlags(), '--headless=new', `--user-data-dir=${join(work, 'profile')}`];
  const run = spawnSync(process.execPath, [
    join(npmFolder, 'node_modules/lighthouse/cli/index.js'), `${server.origin}/${pagePath}`,
    '--only-categories=performance,accessibility,best-practices,seo', '--output=json',
    `--output-path=${report}`, `--chrome-flags=${flags.join(' ')}`, '--quiet',
  ], { env: { ...process.env, CHROME_PATH: chromiumPath() }, stdio: 'inherit' });
  if (run.status !== 0) throw new Error(`lighthouse ended with ${run.status}`);
  const result = JSON.parse(readFileSync(report, 'utf8'));
  const scores = Object.values(result.categories).map((c) => `${c.title} ${Math.round(c.score * 100)}`);
  console.log(`Lighthouse ${result.lighthouseVersion}, ${result.configSettings.formFactor}: ${scores.join(', ')}`);
  for (const [id, a] of Object.entries(result.audits)) {
    if (a.score !== null && a.score < 1 && a.scoreDisplayMode !== 'informative' && a.scoreDisplayMode !== 'manual') {
      console.log(`  ${id}: ${a.score} ${a.displayValue ?? ''} ${a.title}`);
    }
  }
  const low = Object.entries(result.categories)
    .filter(([id, c]) => id !== 'performance' && c.score < 0.95).map(([, c]) => c.title);
  if (checking && low.length > 0) {
    console.log(`FAIL below 95: ${low.join(', ')}`);
    process.exitCode = 1;
  }
  const m = (id) => result.audits[id]?.displayValue;
  console.log(`  first contentful paint ${m('first-contentful-paint')}, largest ${m('largest-contentful-paint')}, ` +
              `total blocking time ${m('total-blocking-time')}, layout shift ${m('cumulative-layout-shift')}`);
} finally {
  await server.stop();
  rmSync(work, { recursive: true, force: true });
}
