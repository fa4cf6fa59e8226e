/*
 * Assembles box texts from the fragments in ui/texts.h. For a failure, the operation picks the
 * opening words and the reason picks what follows, but a missing history replaces the whole
 * sentence, and a full disk with known room gives two figures from RoomText in place of a fixed
 * reason. Nothing here keeps state, so calls may come in any order.
 */
#include "ui/failure_texts.h"

#include <cstdio>

#include "ui/texts.h"

namespace quwei::ui {
namespace {

std::string_view ReasonText(FailureReason reason) {
  switch (reason) {
    case FailureReason::kFolderMissing:
      return text::kFolderMissingReason;
    case FailureReason::kDiskFull:
      return text::kDiskFullReason;
    case FailureReason::kReadOnly:
      return text::kReadOnlyReason;
    case FailureReason::kLocked:
      return text::kLockedReason;
    case FailureReason::kJournalBlocked:
      return text::kJournalBlockedReason;
    case FailureReason::kNotAFile:
      return text::kNotAFileReason;
    case FailureReason::kNoOpener:
      return text::kNoOpenerReason;
    case FailureReason::kFolderNotWritable:
      return text::kFolderNotWritableReason;
    case FailureReason::kNotInShortcut:
      return text::kNotInShortcutReason;
    // These values share the general text after the switch, as would a value outside the
    // enumeration. With no default label, a compiler's switch warning can point out an enumerator
    // added without a text.
    case FailureReason::kNone:
    case FailureReason::kNoHistory:  // told on its own, in FailureText
    case FailureReason::kFailed:
      break;
  }
  return text::kUnexpectedReason;
}

}  // namespace

GbkText FailureText(Operation op, FailureReason reason) {
  return FailureText(op, Failure{reason, {}});
}

GbkText FailureText(Operation op, const Failure& failure) {
  if (failure.reason == FailureReason::kNoHistory)
    return JoinText({text::kNoHistoryYet, text::kBeforePath});
  // Any operation other than the two tested below gets the save wording.
  std::string_view what = text::kSaveFailed;
  if (op == Operation::ViewHistory) what = text::kViewHistoryFailed;
  if (op == Operation::CreateShortcut) what = text::kShortcutFailed;
  // Both figures must be known; if either is negative, the plain disk-full reason is used. The
  // need is rounded up and the free room down, so 1,500 bytes read as 2 KB needed but 1 KB free.
  if (failure.reason == FailureReason::kDiskFull && failure.needed >= 0 && failure.available >= 0) {
    return JoinText({what, text::kReasonSeparator, text::kDiskRoomNeeded,
                     RoomText(failure.needed, true), text::kDiskRoomFree,
                     RoomText(failure.available, false), text::kBeforePath});
  }
  return JoinText({what, text::kReasonSeparator, ReasonText(failure.reason), text::kBeforePath});
}

GbkText RoomText(std::int64_t bytes, bool roundUp) {
  constexpr std::int64_t kKilobyte = 1 << 10, kMegabyte = 1 << 20;
  // In `unit`, `tenths` times over: the figure rounded up or down.
  const auto scaled = [&](std::int64_t unit, std::int64_t tenths) {
    // Whole units are split off before multiplying, so a huge count does not overflow as `bytes *
    // tenths` could. For 1,572,865 bytes in tenths of a megabyte, the whole part gives 10 and the
    // remainder 524,289 gives 5 rounded down or 6 rounded up: 1.5 or 1.6.
    return bytes / unit * tenths + (bytes % unit * tenths + (roundUp ? unit - 1 : 0)) / unit;
  };
  char digits[32];
  // The unit is chosen from the exact count, before rounding, so 1,048,575 bytes rounded up show
  // as 1024 KB, not 1.0 MB.
  if (bytes < kMegabyte) {
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(scaled(kKilobyte, 1)));
    return JoinText({digits, text::kKilobytes});
  }
  if (bytes < 10 * kMegabyte) {
    const std::int64_t tenths = scaled(kMegabyte, 10);
    std::snprintf(digits, sizeof digits, "%lld.%lld", static_cast<long long>(tenths / 10),
                  static_cast<long long>(tenths % 10));
  } else {
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(scaled(kMegabyte, 1)));
  }
  return JoinText({digits, text::kMegabytes});
}

BoxKind FailureBoxKind(FailureReason reason) {
  return reason == FailureReason::kNoHistory ? BoxKind::kInformation : BoxKind::kError;
}

GbkText NoticeText(NoticeKind kind) {
  return GbkText(kind == NoticeKind::kJournalKeptAside ? text::kJournalKeptAsideNotice
                                                       : text::kFileKeptAsideNotice);
}

}  // namespace quwei::ui
