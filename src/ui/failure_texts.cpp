#include "ui/failure_texts.h"

#include <cstdio>

#include "ui/texts.h"

namespace quwei::ui {
namespace {

std::string_view ReasonText(lookup::FailureReason reason) {
  switch (reason) {
    case lookup::FailureReason::kFolderMissing:
      return text::kFolderMissingReason;
    case lookup::FailureReason::kDiskFull:
      return text::kDiskFullReason;
    case lookup::FailureReason::kReadOnly:
      return text::kReadOnlyReason;
    case lookup::FailureReason::kLocked:
      return text::kLockedReason;
    case lookup::FailureReason::kJournalBlocked:
      return text::kJournalBlockedReason;
    case lookup::FailureReason::kNotAFile:
      return text::kNotAFileReason;
    case lookup::FailureReason::kNoOpener:
      return text::kNoOpenerReason;
    case lookup::FailureReason::kFolderNotWritable:
      return text::kFolderNotWritableReason;
    case lookup::FailureReason::kNotInShortcut:
      return text::kNotInShortcutReason;
    case lookup::FailureReason::kNone:
    case lookup::FailureReason::kNoHistory:  // told on its own, in FailureText
    case lookup::FailureReason::kFailed:
      break;
  }
  return text::kUnexpectedReason;
}

}  // namespace

lookup::GbkText FailureText(Operation op, lookup::FailureReason reason) {
  return FailureText(op, lookup::Failure{reason, {}});
}

lookup::GbkText FailureText(Operation op, const lookup::Failure& failure) {
  if (failure.reason == lookup::FailureReason::kNoHistory)
    return lookup::JoinText({text::kNoHistoryYet, text::kBeforePath});
  std::string_view what = text::kSaveFailed;
  if (op == Operation::ViewHistory) what = text::kViewHistoryFailed;
  if (op == Operation::CreateShortcut) what = text::kShortcutFailed;
  if (failure.reason == lookup::FailureReason::kDiskFull && failure.needed >= 0 &&
      failure.available >= 0) {
    return lookup::JoinText({what, text::kReasonSeparator, text::kDiskRoomNeeded,
                             RoomText(failure.needed, true), text::kDiskRoomFree,
                             RoomText(failure.available, false), text::kBeforePath});
  }
  return lookup::JoinText(
      {what, text::kReasonSeparator, ReasonText(failure.reason), text::kBeforePath});
}

lookup::GbkText RoomText(std::int64_t bytes, bool roundUp) {
  constexpr std::int64_t kKilobyte = 1 << 10, kMegabyte = 1 << 20;
  // In `unit`, `tenths` times over: the figure rounded up or down.
  const auto scaled = [&](std::int64_t unit, std::int64_t tenths) {
    return bytes / unit * tenths + (bytes % unit * tenths + (roundUp ? unit - 1 : 0)) / unit;
  };
  char digits[32];
  if (bytes < kMegabyte) {
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(scaled(kKilobyte, 1)));
    return lookup::JoinText({digits, text::kKilobytes});
  }
  if (bytes < 10 * kMegabyte) {
    const std::int64_t tenths = scaled(kMegabyte, 10);
    std::snprintf(digits, sizeof digits, "%lld.%lld", static_cast<long long>(tenths / 10),
                  static_cast<long long>(tenths % 10));
  } else {
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(scaled(kMegabyte, 1)));
  }
  return lookup::JoinText({digits, text::kMegabytes});
}

BoxKind FailureBoxKind(lookup::FailureReason reason) {
  return reason == lookup::FailureReason::kNoHistory ? BoxKind::kInformation : BoxKind::kError;
}

lookup::GbkText NoticeText(NoticeKind kind) {
  return lookup::GbkText(kind == NoticeKind::kJournalKeptAside ? text::kJournalKeptAsideNotice
                                                               : text::kFileKeptAsideNotice);
}

}  // namespace quwei::ui
