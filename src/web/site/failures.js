// What a failed 保存 or 查看历史 says, in the form of the desktop programs' boxes: what failed,
// kReasonSeparator and why, then a line on what the user can do. The browser's own message
// (English, or none at all) is never shown.
import texts from './texts.js';

// The reason and the hint for an error of the browser's storage.
function storageReason(error) {
  const name = error?.name ?? '';
  const message = String(error?.message ?? '');
  // No IndexedDB at all, or one the browser will not open for this page: storage blocked (a
  // SecurityError, "The operation is insecure."), site data blocked ("The user denied
  // permission to access the database.", an UnknownError in Chromium).
  if (typeof indexedDB === 'undefined' || !indexedDB) {
    return [texts.storageMissingReason, texts.storageMissingHint];
  }
  if (name === 'SecurityError' || name === 'NotAllowedError' ||
      (name === 'UnknownError' && /denied|permission/i.test(message))) {
    return [texts.storageDeniedReason, texts.storageDeniedHint];
  }
  if (name === 'QuotaExceededError') return [texts.storageFullReason, texts.storageFullHint];
  return [texts.unexpectedReason, null];
}

// The message of the desktop programs when `bytes` bytes for a text could not be had.
export function outOfMemoryText(bytes) {
  return `${texts.outOfMemoryBefore}${bytes}${texts.outOfMemoryAfter}`;
}

// The text of the desktop programs' fatal-error box, which has no error code here (the
// programs' own is FatalErrorText in ui/application.cpp); the page goes on after it.
export function fatalErrorText(message) {
  return `${texts.runtimeError}\r\n\r\n${texts.errorMessageLabel}${message}\r\n`;
}

// The box's text when `what` (texts.saveFailed or texts.viewHistoryFailed) failed with `error`.
export function storageFailureText(what, error) {
  const [reason, hint] = storageReason(error);
  return `${what}${texts.reasonSeparator}${reason}` + (hint ? `\n${hint}` : '');
}
