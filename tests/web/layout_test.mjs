// The page's layouts, one viewport after another: the desktop window where the screen has room
// for it and the pointer is fine, the phone layout on a narrow, short or touch screen, at the
// browser's minimum font sizes and at 200 % zoom. In each: nothing wider than the screen, every
// control inside the window, every caption inside its button, button borders at 3:1 or more,
// touch-sized buttons in the phone layout, and the About window on the screen with its text
// whole or scrolled by End. In the desktop layout every control stands at its rectangle in the
// main window's layout (as LAYOUT_CSS, the build's layout_css.js, prints them), times the scale.
//   node layout_test.mjs SITE_FOLDER LAYOUT_CSS [SCREENSHOT_FOLDER]
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { check, failed, launch, serve } from './harness.mjs';

const [site, layoutCss, shots] = process.argv.slice(2);
// id: [left, top, width, height]
const rectangles = Object.fromEntries(
  execFileSync('node', ['--no-experimental-fetch', layoutCss], { encoding: 'utf8' }).trim().split('\n')
    .map((rule) => [/^#(\w+)/.exec(rule)[1], [...rule.matchAll(/calc\((\d+) \*/g)].map((m) => Number(m[1]))]));
check(Object.keys(rectangles).length === 11, `the layout has 11 controls: ${Object.keys(rectangles)}`);
const touch = { isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const views = [
  // name, viewport, minimum font size (0: the browser's default), the layout
  ['1280 x 800', { width: 1280, height: 800 }, 0, 'desktop'],
  ['phone 360 x 640', { width: 360, height: 640, ...touch }, 0, 'phone'],
  ['phone on its side 640 x 360', { width: 640, height: 360, ...touch }, 0, 'phone'],
  ['tablet 1024 x 768', { width: 1024, height: 768, ...touch }, 0, 'phone'],
  ['1280 x 800 at 200 % zoom', { width: 640, height: 400, deviceScaleFactor: 2 }, 0, 'phone'],
  ['360 x 280, a soft keyboard open', { width: 360, height: 280, ...touch }, 0, 'phone'],
  ['1280 x 800, minimum font 16 px', { width: 1280, height: 800 }, 16, 'desktop'],
  ['phone 360 x 640, minimum font 16 px', { width: 360, height: 640, ...touch }, 16, 'phone'],
  ['phone 640 x 360, minimum font 16 px', { width: 640, height: 360, ...touch }, 16, 'phone'],
  ['1280 x 800, minimum font 24 px', { width: 1280, height: 800 }, 24, 'phone'],
];

const server = await serve(site);
try {
  for (const [name, viewport, minimumFont, layout] of views) {
    const browser = await launch(minimumFont
      ? { preferences: { webkit: { webprefs: { minimum_font_size: minimumFont } } } } : {});
    try {
      const page = await browser.newPage();
      await page.setViewport(viewport);
      await page.goto(`${server.origin}/`, { waitUntil: 'load' });
      await page.$eval('#input', (e) => { e.value = '张三李四啊阿中文'.repeat(60); });
      await page.click('#query');
      await page.waitForFunction(() => document.getElementById('input').value === '');
      const file = name.replace(/[^\w]+/g, '-').replace(/^-|-$/g, '');
      if (shots) await page.screenshot({ path: join(shots, `web-layout-${file}.png`) });
      const seen = await page.evaluate(() => {
        const inside = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 &&
          inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
        const window = document.querySelector('main.window').getBoundingClientRect();
        const controls = [...document.querySelectorAll('main .client > *')];
        const buttons = [...document.querySelectorAll('button')].filter((b) => b.offsetParent);
        const client = document.querySelector('main .client').getBoundingClientRect();
        const scale = Number(getComputedStyle(document.documentElement).getPropertyValue('--scale') || 1);
        const places = Object.fromEntries(controls.map((c) => {
          const r = c.getBoundingClientRect();
          return [c.id, [r.left - client.left, r.top - client.top, r.width, r.height].map((v) => v / scale)];
        }));
        return {
          places,
          desktop: getComputedStyle(document.getElementById('query')).position === 'absolute',
          width: document.documentElement.scrollWidth,
          height: document.documentElement.scrollHeight,
          outside: controls.filter((c) => !inside(c.getBoundingClientRect(), window)).map((c) => c.id),
          spilled: buttons.filter((b) => b.scrollWidth > b.clientWidth + 1 || b.scrollHeight > b.clientHeight + 1)
            .map((b) => b.textContent),
          lowest: Math.min(...buttons.map((b) => b.getBoundingClientRect().height)),
          // A button's border against its face and against what is around it (WCAG's 3:1 for
          // the boundary of a control).
          faint: buttons.filter((b) => {
            const luminance = (colour) => {
              const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((v) => {
                const c = v / 255;
                return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
              });
              return 0.2126 * r + 0.7152 * g + 0.0722 * b;
            };
            const contrast = (a, z) => {
              const [hi, lo] = [luminance(a), luminance(z)].sort((x, y) => y - x);
              return (hi + 0.05) / (lo + 0.05);
            };
            const backgroundOf = (e) => {
              for (; e; e = e.parentElement) {
                const c = getComputedStyle(e).backgroundColor;
                if (!/rgba\(.*, 0\)$/.test(c) && c !== 'transparent') return c;
              }
              return 'rgb(255, 255, 255)';
            };
            const border = getComputedStyle(b).borderTopColor;
            return Math.min(contrast(border, backgroundOf(b)), contrast(border, backgroundOf(b.parentElement))) < 3;
          }).map((b) => b.textContent),
        };
      });
      const where = `${name}: ${seen.desktop ? 'desktop' : 'phone'} layout, ${seen.width} x ${seen.height} px`;
      check((seen.desktop ? 'desktop' : 'phone') === layout && seen.width <= viewport.width &&
            seen.outside.length === 0 && seen.spilled.length === 0 && seen.faint.length === 0 &&
            (seen.desktop || seen.lowest >= 44),
            `${where}, buttons ${Math.round(seen.lowest)} px or more` +
            (seen.outside.length ? `; outside the window: ${seen.outside}` : '') +
            (seen.spilled.length ? `; captions spilling: ${seen.spilled}` : '') +
            (seen.faint.length ? `; borders under 3:1: ${seen.faint}` : ''));
      if (seen.desktop) {
        const misplaced = Object.entries(rectangles).filter(([id, want]) =>
          !seen.places[id] || seen.places[id].some((v, i) => Math.abs(v - want[i]) > 0.5))
          .map(([id]) => `${id} at ${seen.places[id]?.map((v) => Math.round(v))}`);
        check(misplaced.length === 0, `${name}: every control at its place in the layout` +
              (misplaced.length ? `; not: ${misplaced.join(', ')}` : ''));
      }
      // Where the phone layout has room (no soft keyboard, the browser's own font sizes), the
      // page is no taller than the screen.
      if (!seen.desktop && minimumFont === 0 && viewport.height >= 360) {
        check(seen.height <= viewport.height, `${name}: the page fits the screen's height`);
      }

      // The About window: on the screen, its text whole or read to its end with End.
      await page.click('#about');
      await page.waitForSelector('#aboutWindow[open]');
      await page.keyboard.press('End');
      const about = await page.evaluate(() => {
        const box = document.getElementById('aboutWindow').getBoundingClientRect();
        const text = document.getElementById('aboutText');
        return {
          onScreen: box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight,
          whole: text.scrollHeight <= text.clientHeight + 1,
          atEnd: text.scrollTop + text.clientHeight >= text.scrollHeight - 1,
          focused: document.activeElement.id,
        };
      });
      if (shots) await page.screenshot({ path: join(shots, `web-layout-${file}-about.png`) });
      check(about.onScreen && about.atEnd && about.focused === 'closeAbout',
            `${name}: the About window on the screen, its text ${about.whole ? 'whole' : 'scrolled to its end by End'}`);
    } finally {
      await browser.close();
    }
  }
} finally {
  await server.stop();
}
process.exit(failed() ? 1 : 0);
