// Assembles the page in one folder:
//   node assemble.mjs SITE_SOURCES MAKE_TEXTS MODULE_FOLDER OUTPUT_FOLDER LAYOUT_CSS
// The texts are in UTF-8 from ui/texts.txt as scripts/make-texts reads and checks them (the
// desktop programs' own and the page's): each page (index.html.in, details.html.in,
// offline.html.in) and the manifest get them in place of {{name}}, and texts.js exports them all.
// The module (quwei.js, quwei.wasm) and the other files are copied; sw.js gets the list of every
// file and a version made from their contents, so that any change gives a new worker with a cache
// of its own. The style sheet gets the rules that LAYOUT_CSS (layout_css.cpp, under Node) prints
// from the main window's layout in place of its marker line.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [sources, makeTexts, moduleFolder, out, layoutCss] = process.argv.slice(2);
if (!layoutCss) {
  console.error('usage: assemble.mjs SITE_SOURCES MAKE_TEXTS MODULE_FOLDER OUTPUT_FOLDER LAYOUT_CSS');
  process.exit(2);
}

// The texts the page shows, by their names in ui/texts.txt; the page calls kMainCaption
// mainCaption.
const shown = [
  'kMainCaption', 'kAboutCaption', 'kQueryCaption', 'kSaveCaption', 'kViewHistoryCaption',
  'kExitCaption', 'kShortcutCaption', 'kAboutButtonCaption', 'kCloseAboutCaption',
  'kResultsLabel', 'kInputLabel', 'kCreditLine', 'kErrorCaption', 'kRuntimeError',
  'kErrorMessageLabel', 'kOutOfMemoryBefore', 'kOutOfMemoryAfter', 'kAboutText',
  'kSaveFailed', 'kViewHistoryFailed', 'kReasonSeparator', 'kUnexpectedReason', 'kNoHistoryYet',
  'kNoticeCaption',
  // The page's own.
  'kPageTitle', 'kPageDescription', 'kPageShortName', 'kStorageDeniedReason', 'kStorageDeniedHint',
  'kStorageMissingReason', 'kStorageMissingHint', 'kStorageFullReason', 'kStorageFullHint',
  'kDownloadHistory', 'kOkCaption', 'kExitInTab', 'kShortcutInstalled', 'kShortcutByHand',
  'kUpdateReady', 'kUpdateButton', 'kCopyCaption', 'kCopied', 'kNothingToCopy', 'kCopyFailed',
  'kClipboardDeniedReason', 'kOpenFileCaption', 'kFileOpened', 'kOpenFileFailed',
  'kNotTextFileReason', 'kUnreadableFileReason', 'kQueryStatusBefore', 'kQueryStatusMiddle',
  'kQueryStatusAfter', 'kEmptyInputKept', 'kSaved', 'kOfflineTitle', 'kOfflineText', 'kOfflineLink',
  // The second view, 编码详情 (details.html).
  'kQueryViewName', 'kDetailsViewName', 'kDetailsViewsLabel', 'kDetailsTextLabel',
  'kDetailsTableCaption', 'kDetailsCharacterColumn', 'kDetailsQuweiColumn', 'kDetailsGuobiaoColumn',
  'kDetailsNeimaColumn', 'kDetailsUnicodeColumn', 'kDetailsGb18030Column', 'kDetailsMainlandColumn',
  'kDetailsTaiwanColumn', 'kDetailsNotesColumn', 'kDetailsCopyCaption', 'kDetailsCopyColumnBefore',
  'kDetailsCopyColumnAfter', 'kDetailsCopiedBefore', 'kDetailsCopyFailed', 'kDetailsFormRule',
  'kDetailsCodesLabel', 'kDetailsReadingsLabel', 'kDetailsUnicodeCreditBefore',
  'kDetailsUnicodeCreditAfter', 'kDetailsLicenceLink', 'kDetailsUnicodeCreditEnd', 'kDetailsDescription',
  // 查询 in its worker: a text too long, a module that did not load, a browser too old, progress.
  'kQueryFailed', 'kTooLongBefore', 'kTooLongMiddle', 'kTooLongAfter', 'kModuleNotLoadedReason',
  'kBrowserTooOldReason', 'kQueryProgress', 'kStopCaption',
];
const desktop = JSON.parse(execFileSync('python3', [makeTexts, '--json'], { encoding: 'utf8' }));
const texts = {};
for (const name of shown) {
  if (!(name in desktop)) throw new Error(`no text named ${name} in ui/texts.txt`);
  texts[name[1].toLowerCase() + name.slice(2)] = desktop[name];
}
// The Unihan version of the telegraph table the module holds, for the second view's credit line.
const telegraphTable = readFileSync(join(sources, '..', '..', 'lookup', 'telegraph_table.inc'), 'utf8');
texts.unihanVersion = /kUnihanVersion\[\] = "([^"]+)"/.exec(telegraphTable)[1];

const escapeHtml = (s) => s.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
const escapeJson = (s) => JSON.stringify(s).slice(1, -1);
function fill(template, escape) {
  return template.replace(/\{\{(\w+)\}\}/g, (_, name) => {
    if (!(name in texts)) throw new Error(`no text named ${name}`);
    return escape(texts[name]);
  });
}

// The marker line's indentation is given to each rule.
// Without fetch, which Debian 12's emscripten would load the module with.
const layoutRules = execFileSync('node', ['--no-experimental-fetch', layoutCss], { encoding: 'utf8' });
function placeControls(sheet) {
  const marker = /^( *)\/\* The controls' rectangles: made by assemble\.mjs\. \*\/\n/m;
  if (!marker.test(sheet)) throw new Error('style.css has no marker for the controls\' rectangles');
  return sheet.replace(marker, (_, indent) => layoutRules.replace(/^(?=.)/gm, indent));
}

mkdirSync(out, { recursive: true });
for (const name of readdirSync(sources)) {
  const from = join(sources, name);
  if (name.endsWith('.html.in')) {
    writeFileSync(join(out, name.slice(0, -3)), fill(readFileSync(from, 'utf8'), escapeHtml));
  } else if (name === 'style.css') {
    writeFileSync(join(out, name), placeControls(readFileSync(from, 'utf8')));
  } else if (name === 'manifest.webmanifest') {
    writeFileSync(join(out, name), fill(readFileSync(from, 'utf8'), escapeJson));
  } else if (name !== 'sw.js.in') {
    copyFileSync(from, join(out, name));
  }
}
writeFileSync(join(out, 'texts.js'),
              '// Made by assemble.mjs from ui/texts.txt.\n' +
              `export default Object.freeze(${JSON.stringify(texts, null, 2)});\n`);
for (const name of ['quwei.js', 'quwei.wasm']) copyFileSync(join(moduleFolder, name), join(out, name));

const files = readdirSync(out).filter((name) => name !== 'sw.js').sort();
const hash = createHash('sha256');
for (const name of files) hash.update(name).update('\0').update(readFileSync(join(out, name)));
const version = hash.digest('hex').slice(0, 16);
const worker = readFileSync(join(sources, 'sw.js.in'), 'utf8')
  .replace('@VERSION@', version)
  .replace('@FILES@', JSON.stringify(['./', ...files]));
writeFileSync(join(out, 'sw.js'), worker);
