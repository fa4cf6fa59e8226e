// quwei-cli: the character query as a filter. Text in, result text out; see Usage below.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/filters.h"
#include "app/cli/io.h"

namespace quwei::cli {
namespace {

constexpr char kName[] = "quwei-cli";
// Run also uses this to tell whether input is still arriving: a read that returns less makes it
// flush.
constexpr std::size_t kReadSize = 256 << 10;

// The text holds a parenthesis followed by a quote, as in "阿(1602)", which would end a plain raw
// string; the `usage` delimiter prevents that. The exit codes described here are the ones Run and
// ParseOptions return, so change them together.
constexpr char kUsage[] =
    R"usage(Usage: quwei-cli [--gbk] [--decode] [FILE]...
Writes every character of the input followed by its GB 2312 zone-position code
(区位码): 啊阿 gives "啊(1601) 阿(1602) ". Reads the FILEs one after the other, as
cat does, or standard input when there is none; "-" is standard input.

By default the input is UTF-8. Each line is converted to code page 936 (GBK; a
character that code page 936 cannot hold becomes "?", one byte) and queried
exactly as the desktop program queries its input box, and its result is written
in UTF-8: one result line for each input line. A line ends at LF or CR LF, which
is not part of it; a last line without either still gives a result line.

How the query cuts pairs: it walks the code page 936 bytes of a line two at a
time and searches the table of zones 16 to 87 for each pair as plain bytes. A
pair that is a character of the table gives that character, its code in
parentheses and a space; a pair found among the codes (digits, parentheses)
gives the 8 bytes from there and a space; any other pair gives a space alone.
A one-byte character (a letter, a digit, a space) shifts every pair after it. "x中" is the bytes
78 D6 D0: the pairs are 78 D6, not in the table, which gives a space, and D0,
the last byte alone, found as the first byte of the entry 小(4801).
So "x中" gives " 小(4801) ".

Options:
  --gbk      The input is code page 936 bytes and is queried as one text, line
             breaks included (they are bytes like any others); the result is
             written as code page 936 bytes, exactly as the desktop program
             would show it.
  --decode   The other way round: every code of four digits (1601 to 8794) in
             the input gives its character; anything that is not a digit
             separates codes, so "啊(1601) 阿(1602)" gives 啊阿. One output line
             for each input line, characters in UTF-8 (with --gbk, in code page
             936). A run of digits that is no code of the table (fewer or more
             than four digits, a zone or position outside the table, or one of
             5590 to 5594, which hold no character) is reported after the
             output, naming the file, the line and the digits; the rest is
             still written.
  --help     Shows this help.
  --version  Shows the version.

Exit status: 0 when all went well; 1 when --decode met digits that are no code;
2 when the input was not valid UTF-8 (the message gives the byte offset where
the invalid sequence starts; the output ends before the line that holds it, or
within it for a line of more than 64 KiB), a file could not be read (the other
files are still read), the output could not be written, or the command line
was wrong.
)usage";

struct Options {
  bool gbk = false;
  bool decode = false;
  std::vector<std::string> files;
};

// Through WriteAll, so that a console shows it right whatever its code page.
bool Say(int fd, const std::string& text) {
  std::string ignored;
  return WriteAll(fd, text.data(), text.size(), ignored);
}

// A failure to write the message is ignored; the exit status still tells that something went
// wrong.
void Complain(const std::string& message) {
  Say(kStandardError, std::string(kName) + ": " + message + "\n");
}

// Nothing to go on, or the exit status to end with at once.
std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" and an empty argument count as file names, and so does everything after "--": `--
    // --gbk` reads a file named --gbk.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      options.files.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--gbk") {
      options.gbk = true;
    } else if (arg == "--decode") {
      options.decode = true;
    } else if (arg == "--help" || arg == "-h") {
      // Ends at once, so the arguments after it are not looked at. A failed write gives 2.
      return Say(kStandardOutput, kUsage) ? 0 : 2;
    } else if (arg == "--version") {
      return Say(kStandardOutput, std::string(kName) + " " + QUWEI_VERSION + "\n") ? 0 : 2;
    } else {
      Complain("unknown option '" + std::string(arg) + "'");
      Say(kStandardError, std::string("Try '") + kName + " --help'.\n");
      return 2;
    }
  }
  // Run sees standard input as one more file name and needs no case of its own for an empty list.
  if (options.files.empty()) options.files.emplace_back("-");
  return std::nullopt;
}

// Feeds every file in turn to one of the three queries, finishes that query once, flushes, and
// only then reports problems, so that messages about the content follow the output. A file that
// cannot be opened or read is reported as soon as it fails.
int Run(const Options& options) {
  Output output([](std::string_view bytes, std::string& error) {
    return WriteAll(kStandardOutput, bytes.data(), bytes.size(), error);
  });
  // --gbk alone decides the encoding of the output. Together with --decode it has no other effect,
  // since the loop below tests decode first.
  const std::unique_ptr<GbkSink> sink = options.gbk ? RawSink(output) : Utf8Sink(output);
  // All three are built, but only the one that the options select is given input; codes therefore
  // has no errors to report unless --decode is on.
  LineQuery lines(*sink);
  ByteQuery bytes(*sink);
  CodeDecoder codes(*sink);
  const bool byLine = !options.gbk && !options.decode;

  int status = 0;
  bool invalid = false;
  std::unique_ptr<char[]> buffer(new char[kReadSize]);
  for (const std::string& file : options.files) {
    const bool isStdin = file == "-";
    const std::string name = isStdin ? "standard input" : file;
    std::string error;
    const int fd = isStdin ? kStandardInput : OpenForReading(file, error);
    if (fd < 0) {
      Complain(name + ": " + error);
      // The remaining files are still read, and the 2 is kept until the end.
      status = 2;
      continue;
    }
    if (options.decode) codes.BeginSource(name);
    // Offsets count from the start of each file, so a message points into the named file and not
    // into the joined input.
    std::uint64_t offset = 0;
    for (;;) {
      const long n = ReadSome(fd, buffer.get(), kReadSize, error);
      // What was read before the failure has already been taken and stays in the output; the next
      // file goes on from there.
      if (n < 0) {
        Complain(name + ": " + error);
        status = 2;
        break;
      }
      if (n == 0) break;
      const std::string_view piece(buffer.get(), static_cast<std::size_t>(n));
      if (options.decode) {
        codes.Take(piece);
      } else if (options.gbk) {
        bytes.Take(piece);
      } else if (!lines.Take(piece, {name, offset})) {
        // Leaves the read loop first, so that the file is closed before the outer loop stops as
        // well.
        invalid = true;
        break;
      }
      offset += static_cast<std::uint64_t>(n);
      // Less than asked for: the input comes as it is typed or produced, so the output follows.
      if (static_cast<std::size_t>(n) < kReadSize) sink->Flush();
      // Writing can also fail inside Take, when a full buffer is sent on, so this is tested after
      // every piece and not only after a flush.
      if (output.failed()) break;
    }
    // Standard input was not opened here and is left open.
    if (!isStdin) Close(fd);
    if (invalid || output.failed()) break;
  }

  // Finish would add the result of the unfinished line. After invalid input that line must not
  // appear, and after a failed write nothing more can go out.
  if (!invalid && !output.failed()) {
    if (options.decode) {
      codes.Finish();
    } else if (options.gbk) {
      bytes.Finish();
    } else if (byLine && !lines.Finish()) {
      invalid = true;
    }
  }
  // Sends what is still buffered, including what Finish added. It must come before the tests
  // below, since the last write may be the one that fails.
  sink->Flush();
  if (invalid) {
    // This can name an earlier file than the last one read, when a sequence cut off at the end of
    // that file is not continued by the next.
    const Place& at = lines.invalidAt();
    Complain(at.source + ": not valid UTF-8 at byte offset " + std::to_string(at.offset) +
             " (counted from 0); stopped there");
    status = 2;
  }
  if (output.failed()) {
    Complain("cannot write the output: " + output.error());
    // Returns before the --decode messages, so a failed write is the last thing reported and its
    // status overrides the others.
    return 2;
  }
  if (codes.errorCount() > 0) {
    for (const std::string& message : codes.errors()) Complain(message);
    // With 103 bad runs and a limit of 100 messages, the last line says "and 3 more".
    if (codes.errorCount() > codes.errors().size()) {
      Complain("and " + std::to_string(codes.errorCount() - codes.errors().size()) +
               " more runs of digits that are no code");
    }
    // A 2 from an unreadable file is not lowered to 1.
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace
}  // namespace quwei::cli

int main(int argc, char** argv) {
  quwei::cli::UseBinaryStandardStreams();
  std::vector<std::string> args = quwei::cli::CommandLineArguments(argc, argv);
  std::vector<char*> argPointers;
  // The pointers lead into the strings of `args`, which must stay alive and unchanged until
  // ParseOptions has copied the file names.
  for (std::string& arg : args) argPointers.push_back(arg.data());
  // Ends the array with a null pointer, as argv has; the count passed below is that of `args` and
  // leaves it out.
  argPointers.push_back(nullptr);
  quwei::cli::Options options;
  // Tests whether there is a status, not its value: --help gives 0 and still ends the program
  // here.
  if (const auto status =
          quwei::cli::ParseOptions(static_cast<int>(args.size()), argPointers.data(), options)) {
    return *status;
  }
  // Follows the same option as the choice of sink in Run, so the console setting and the bytes
  // written agree.
  quwei::cli::SetConsoleBytes(options.gbk ? quwei::cli::ConsoleBytes::kGbk
                                          : quwei::cli::ConsoleBytes::kUtf8);
  return quwei::cli::Run(options);
}
