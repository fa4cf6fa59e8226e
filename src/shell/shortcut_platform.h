// The one piece of shortcut writing that differs between the builds: the shell-link service on
// Windows, the desktop launcher on Linux. It may throw when memory runs out; SaveShortcutFile
// catches.
#pragma once

#include <string_view>

#include "shell/shortcut.h"

namespace quwei::shell::detail {

// `fileName` already holds its extension.
lookup::FailureReason WriteShortcut(lookup::Utf8PathView fileName, const ShortcutSpec& shortcut);

}  // namespace quwei::shell::detail
