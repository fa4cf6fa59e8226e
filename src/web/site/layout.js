// The scale of the desktop layout: the browser's minimum font size may make the window's 12-pixel
// text larger (a setting of the browser, which no pixel size in the style sheet follows), and
// then the window's rectangles grow with it (--scale, a zoom), as a desktop window does at a
// higher DPI. Where the grown window does not fit the screen, the page takes the phone layout
// (the class cramped).
const probe = document.createElement('span');
probe.textContent = '汉'.repeat(10);
probe.setAttribute('aria-hidden', 'true');
probe.style.cssText = 'position:absolute;visibility:hidden;font:12px sans-serif;white-space:nowrap';

function fit() {
  document.body.append(probe);
  const scale = Math.max(1, Math.round((probe.getBoundingClientRect().width / 120) * 100) / 100);
  probe.remove();
  const root = document.documentElement;
  root.style.setProperty('--scale', String(scale));
  root.classList.toggle('cramped',
                        scale > 1 && (innerWidth < 600 * scale || innerHeight < 540 * scale));
}
fit();
addEventListener('resize', fit);
