/*
 * Answers UTF-8 unconditionally; neither locale nor environment is consulted.
 */
#include "os/text_system.h"

namespace quwei::os {

TextSystem CurrentTextSystem() {
  return TextSystem::kUtf8;
}

}  // namespace quwei::os
