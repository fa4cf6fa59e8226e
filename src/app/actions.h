// The actions of 保存, 查看历史 and 创建快捷方式, as both desktop programs hand them to the
// application: the history file and the shortcut.
#pragma once

#include <optional>
#include <string_view>

#include "app/locations.h"
#include "ui/application.h"

namespace quwei::app {

ui::Actions ProgramActions();

// 保存 into the history folder of `files`: the folder is made only where it is the user's data
// folder (installed), never where it is the program's own (portable).
ui::ActionReport SaveInto(const ProgramFiles& files, std::string_view resultsText);

}  // namespace quwei::app
