// The main window's buttons, as the page does each action. Texts come from texts.js, which the
// build makes from the desktop programs' texts.
import texts from './texts.js';
import { OutOfMemory } from './query.js';
import { Stopped, prepareQuery, queryWithProgress } from './querying.js';
import { historyFile, readHistory, saveHistory } from './history.js';
import { showText, shownText } from './blocks.js';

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

// The fatal-error box of the desktop programs, whose text it has; here the page goes on.
function fatalErrorText(message) {
  return `${texts.runtimeError}\r\n\r\n${texts.errorMessageLabel}${message}\r\n`;
}

action('query', async () => {
  try {
    await showText(results, await queryWithProgress(input));
  } catch (error) {
    if (error instanceof Stopped) return;
    if (!(error instanceof OutOfMemory)) throw error;
    const message = `${texts.outOfMemoryBefore}${error.bytes}${texts.outOfMemoryAfter}`;
    showMessage(texts.errorCaption, fatalErrorText(message));
    return;
  }
  input.value = '';
});

action('save', () => saveHistory(shownText(results)));

let historyUrl = null;
action('viewHistory', async () => {
  const text = await readHistory();
  const shown = showText($('historyText'), text);
  if (historyUrl) URL.revokeObjectURL(historyUrl);
  historyUrl = URL.createObjectURL(historyFile(text));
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
  const installed = matchMedia('(display-mode: standalone)').matches;
  showMessage(texts.mainCaption, installed
    ? '本页已作为应用安装，可从桌面或主屏幕打开。'
    : '请在浏览器菜单中选择“安装应用”或“添加到主屏幕”，即可从桌面或主屏幕打开本页。');
});

// Opens the About window afresh each time: its text from the first line, the caret at its start.
action('about', () => {
  const text = $('aboutText');
  text.scrollTop = 0;
  text.setSelectionRange(0, 0);
  $('aboutWindow').showModal();
  $('closeAbout').focus();
});
$('closeAbout').addEventListener('click', () => $('aboutWindow').close());

// A window the browser lets the page close (an installed app's) closes; a tab it does not, and
// then the page says so. Nothing is saved or lost either way: the history is already stored.
action('exit', async () => {
  window.close();
  await new Promise((resolve) => setTimeout(resolve, 200));
  if (!window.closed) {
    showMessage(texts.mainCaption, '浏览器不允许网页关闭这个标签页，请直接关闭它。已保存的历史仍在本机。');
  }
});

// Tab and Shift+Tab go round the window's controls as on the desktop, instead of leaving the page
// for the browser's own controls; in a dialog they stay in it.
function cycleFocus(container) {
  container.addEventListener('keydown', (event) => {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
    const stops = [...container.querySelectorAll('textarea, button, a[href], [tabindex="0"]')]
      .filter((e) => e.tabIndex >= 0 && !e.disabled && e.offsetParent !== null);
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
cycleFocus(document.querySelector('main'));
for (const dialog of document.querySelectorAll('dialog')) cycleFocus(dialog);

if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('sw.js').catch(() => {});
}
input.focus();
window.addEventListener('load', () => setTimeout(prepareQuery, 0), { once: true });
