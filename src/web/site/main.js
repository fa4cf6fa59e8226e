// The main window's buttons, as the page does each action. Texts come from texts.js, which the
// build makes from the desktop programs' texts.
import './layout.js';
import texts from './texts.js';
import { OutOfMemory } from './query.js';
import { Stopped, prepareQuery, queryWithProgress } from './querying.js';
import { readHistoryParts, saveHistory } from './history.js';
import { showText, shownParts, shownText } from './blocks.js';
import { fatalErrorText, outOfMemoryText, storageFailureText } from './failures.js';
import { queryStatus, say } from './tools.js';

const $ = (id) => document.getElementById(id);
const input = $('input');
const results = $('results');

// The actions run one after the other, as the clicks came, each to its end before the next: a
// click while one runs waits its turn (a second 保存 saves a second block).
let queue = Promise.resolve();
function action(button, run) {
  $(button).addEventListener('click', () => {
    queue = queue.then(run).catch((error) => {
      showMessage(texts.errorCaption, String(error?.message ?? error));
    });
  });
}

function showMessage(caption, text) {
  $('messageCaption').textContent = caption;
  $('messageText').textContent = text;
  const box = $('messageBox');
  if (!box.open) box.showModal();
  $('closeMessage').focus();
}
$('closeMessage').addEventListener('click', () => $('messageBox').close());

// 查询 of an empty input box changes nothing: the results box keeps what it shows, so that a
// double click or tap, whose second click finds the box emptied by the first, loses nothing. The
// status line says so, unless the input box was emptied by the query just before.
let emptiedByQuery = false;
input.addEventListener('input', () => { emptiedByQuery = false; });
action('query', async () => {
  if (input.value === '') {
    if (!emptiedByQuery) say(texts.emptyInputKept);
    return;
  }
  try {
    const result = await queryWithProgress(input);
    await showText(results, result);
    // The status from the lengths; the text itself (joined from its blocks) only if they do not fit.
    say(queryStatus(input.value, { length: result.length, charCodeAt: (i) => shownText(results).charCodeAt(i) }));
  } catch (error) {
    if (error instanceof Stopped) return;
    if (!(error instanceof OutOfMemory)) throw error;
    showMessage(texts.errorCaption, fatalErrorText(outOfMemoryText(error.bytes)));
    return;
  }
  input.value = '';
  emptiedByQuery = true;
});

// Ctrl+Enter in the input box is 查询, as in the desktop programs; Enter alone (a phone's
// keyboard has no other) breaks the line.
input.addEventListener('keydown', (event) => {
  if (event.key !== 'Enter' || !(event.ctrlKey || event.metaKey) || event.isComposing) return;
  event.preventDefault();
  $('query').click();
});

// A failed 保存 or 查看历史 says why in the desktop's form; a 保存 that worked says so quietly,
// since the page keeps the history out of sight.
action('save', async () => {
  try {
    await saveHistory(shownParts(results));
  } catch (error) {
    showMessage(texts.errorCaption, storageFailureText(texts.saveFailed, error));
    return;
  }
  say(texts.saved);
});

let historyUrl = null;
action('viewHistory', async () => {
  let history;
  try {
    history = await readHistoryParts();
  } catch (error) {
    showMessage(texts.errorCaption, storageFailureText(texts.viewHistoryFailed, error));
    return;
  }
  if (history.parts.length === 0) {
    showMessage(texts.noticeCaption, texts.noHistoryYet);
    return;
  }
  const shown = showText($('historyText'), history.parts);
  if (historyUrl) URL.revokeObjectURL(historyUrl);
  historyUrl = URL.createObjectURL(history.file);
  $('download').href = historyUrl;
  $('historyWindow').showModal();
  $('closeHistory').focus();
  await shown;
});
$('closeHistory').addEventListener('click', () => $('historyWindow').close());

// The browser's install prompt where it offers one; otherwise one line on how to do it by hand.
let installPrompt = null;
window.addEventListener('beforeinstallprompt', (event) => {
  event.preventDefault();
  installPrompt = event;
});
window.addEventListener('appinstalled', () => { installPrompt = null; });
action('shortcut', async () => {
  if (installPrompt) {
    const prompt = installPrompt;
    installPrompt = null;
    // Not waited for: the browser's prompt may stay open, and the next click must not wait.
    prompt.prompt().catch(() => {});
    return;
  }
  showMessage(texts.mainCaption, inAppWindow() ? texts.shortcutInstalled : texts.shortcutByHand);
});

// The page runs in an installed app's own window (not in a browser tab).
function inAppWindow() {
  return matchMedia('(display-mode: standalone), (display-mode: window-controls-overlay)').matches;
}

// Opens the About window afresh each time: its text from the first line, the caret at its start.
action('about', () => {
  const text = $('aboutText');
  text.scrollTop = 0;
  text.setSelectionRange(0, 0);
  $('aboutWindow').showModal();
  $('closeAbout').focus();
});
$('closeAbout').addEventListener('click', () => $('aboutWindow').close());
// The focus stays on 关闭窗口, and the keys that scroll a text scroll the About text.
$('aboutWindow').addEventListener('keydown', (event) => {
  const text = $('aboutText');
  if (event.target === text || event.altKey || event.ctrlKey || event.metaKey) return;
  const line = parseFloat(getComputedStyle(text).lineHeight) || 16;
  const page = Math.max(line, text.clientHeight - line);
  const scroll = { PageDown: page, PageUp: -page, ArrowDown: line, ArrowUp: -line,
                   End: text.scrollHeight, Home: -text.scrollHeight }[event.key];
  if (scroll === undefined) return;
  event.preventDefault();
  text.scrollTop += scroll;
});

// An installed app's window closes. A browser tab is the user's: the page leaves it open (where
// Chromium would let a script close a tab opened afresh, and the results would go without a
// word) and says so in one line. Nothing is saved or lost either way.
action('exit', async () => {
  if (inAppWindow()) {
    window.close();
    await new Promise((resolve) => setTimeout(resolve, 500));
    if (window.closed) return;
  }
  showMessage(texts.mainCaption, texts.exitInTab);
});

// Tab and Shift+Tab go round the window's controls in the desktop's order, then the tools beside
// it, instead of leaving the page for the browser's own controls; in a dialog they stay in it.
function cycleFocus(container) {
  container.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
    // The page's own round (the window, then the tools beside it) leaves a dialog's alone.
    if (container === document.body && event.target.closest('dialog')) return;
    const stops = [...container.querySelectorAll('textarea, button, a[href], [tabindex="0"]')]
      .filter((e) => e.tabIndex >= 0 && !e.disabled && e.offsetParent !== null &&
                     !(container === document.body && e.closest('dialog')));
    if (stops.length === 0) return;
    const first = stops[0];
    const last = stops[stops.length - 1];
    const at = document.activeElement;
    if (event.shiftKey ? at === first || !stops.includes(at) : at === last || !stops.includes(at)) {
      event.preventDefault();
      (event.shiftKey ? last : first).focus();
    }
  });
}
cycleFocus(document.body);
for (const dialog of document.querySelectorAll('dialog')) cycleFocus(dialog);

input.focus();
window.addEventListener('load', () => setTimeout(prepareQuery, 0), { once: true });
