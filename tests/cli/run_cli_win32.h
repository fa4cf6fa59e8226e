// Windows only: the built quwei-cli run in a console.
#pragma once

#include <string>
#include <vector>

#include "cli/run_cli.h"

namespace quwei::cli::test {

// The program in a console of the test program's own, on a fresh screen buffer, with
// standard output and error on the console, and standard input too unless `inputFile` is named.
// `typed` goes into the console's input as key presses (\r is Enter, \x1A is Ctrl+Z) before the
// program starts. `out` is what the console then shows: each row up to the cursor, without its
// trailing blanks, and a line end after it; `err` stays empty.
struct ConsoleCall {
  std::vector<std::string> args;
  std::u16string typed = {};
  std::string inputFile = {};
};
CliRun RunCliInConsole(const ConsoleCall& call);

}  // namespace quwei::cli::test
