// The Host of the running program: COM, the executable's path, the current directory, the open
// files and the end of the process, over os/.
#pragma once

#include "ui/host.h"

namespace quwei::app {

ui::Host& OsHost();

}  // namespace quwei::app
