// What the failure and notice boxes say: the one mapping of a failure's reason to its text.
#pragma once

#include <cstdint>

#include "lookup/failure.h"
#include "lookup/text.h"
#include "ui/actions.h"
#include "ui/layouts.h"
#include "ui/toolkit.h"

namespace quwei::ui {

// The text of the failure box for `reason` after the operation `op` (SaveHistory, ViewHistory or
// CreateShortcut): what failed and why, up to the path, which the box shows after it.
GbkText FailureText(Operation op, FailureReason reason);
// The same for `failure`: a full disk whose room is known says how much is needed and free.
GbkText FailureText(Operation op, const Failure& failure);
// A number of bytes as the boxes give it, rounded up or down: whole KB (KiB) below 1 MB, MB
// (MiB) with one decimal below 10 MB, whole MB above.
GbkText RoomText(std::int64_t bytes, bool roundUp);

// The box for a failure: the information icon and the caption 提示 where it is no fault (no
// history yet), else the error icon and 错误.
BoxKind FailureBoxKind(FailureReason reason);
// The text of the notice box, up to the path.
GbkText NoticeText(NoticeKind kind);

}  // namespace quwei::ui
