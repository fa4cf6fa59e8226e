// The one piece of shortcut writing that differs between the builds: the shell-link service on
// Windows, our own writer elsewhere. It may throw when memory runs out; WriteShortcutFile catches.
#pragma once

#include <optional>
#include <string_view>

namespace quwei::detail {

bool WriteShortcut(std::string_view fileName, std::string_view target,
                   std::optional<std::string_view> description,
                   std::optional<std::string_view> arguments,
                   std::optional<std::string_view> workingDirectory);

}  // namespace quwei::detail
