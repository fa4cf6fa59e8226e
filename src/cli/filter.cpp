/*
 * Tells whether bytes read as a GB 2312 character in code page 936, and words the message for
 * invalid input, with a --gbk hint on request.
 */
#include "cli/filter.h"

namespace quwei::cli {

bool LooksLikeGbk(std::string_view bytes) {
  if (bytes.size() < 2) return false;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const auto trail = static_cast<unsigned char>(bytes[1]);
  // Lead F7 is zone 87, so B0 A1 passes and F8 A1 does not.
  return lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}

std::string InvalidMessage(const Place& at, const char* encoding, bool looksLikeGbk) {
  std::string message = at.source + ": not valid " + encoding + " at byte offset " +
                        std::to_string(at.offset) + " (counted from 0); the rest of it skipped";
  if (looksLikeGbk) message += " (it reads as GBK: try --gbk)";
  return message;
}

std::string InvalidMessage(const Invalid& invalid, const char* encoding) {
  return InvalidMessage(invalid.at, encoding, invalid.looksLikeGbk);
}

}  // namespace quwei::cli
