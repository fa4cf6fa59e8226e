// The text of quwei-cli --help, which its manual page is made from too (help2man).
#pragma once

#include <string_view>

namespace quwei::cli {

std::string_view UsageText();

}  // namespace quwei::cli
