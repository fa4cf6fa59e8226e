/*
 * Asks Windows for the ANSI code page, telling only 936 apart.
 */
#include <windows.h>

#include "os/text_system.h"

namespace quwei::os {

TextSystem CurrentTextSystem() {
  return GetACP() == 936 ? TextSystem::kCodePage936 : TextSystem::kOtherCodePage;
}

}  // namespace quwei::os
