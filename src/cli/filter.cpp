#include "cli/filter.h"

namespace quwei::cli {

std::string InvalidMessage(const Place& at, const char* encoding) {
  return at.source + ": not valid " + encoding + " at byte offset " + std::to_string(at.offset) +
         " (counted from 0); stopped there";
}

}  // namespace quwei::cli
