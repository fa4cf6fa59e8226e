// The actions of 保存, 查看历史 and 创建快捷方式, as both desktop programs hand them to the
// application: the history file and the shortcut.
#pragma once

#include "ui/application.h"

namespace quwei::app {

ui::Actions ProgramActions();

}  // namespace quwei::app
