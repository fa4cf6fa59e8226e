// quwei-cli: the character query as a filter. Text in, result text out (usage.cpp says how):
// parse the options, pick a mode, pump the files through it, exit 0, 1 or 2.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/byte_query.h"
#include "cli/code_decoder.h"
#include "cli/code_explainer.h"
#include "cli/code_table.h"
#include "cli/filter.h"
#include "cli/font_mode.h"
#include "cli/font_options.h"
#include "cli/gbk_sink.h"
#include "cli/io.h"
#include "cli/line_query.h"
#include "cli/name_form.h"
#include "cli/output.h"
#include "cli/read_ahead.h"
#include "cli/unicode_input.h"
#include "cli/usage.h"
#include "cli/workers.h"

namespace quwei::cli {
namespace {

constexpr char kName[] = "quwei-cli";
// Up to this much input is gathered, while it is there to read at once, before it is worked on;
// for the queries, enough for the cores to share (cli/workers.h).
constexpr std::size_t kReadSize = 256 << 10;
constexpr std::size_t kQueryReadSize = 8 << 20;
// A file read ahead, in pieces of this much: two of them in memory.
constexpr std::size_t kAheadPiece = 4 << 20;

enum class Mode { kQuery, kTable, kJson, kDecode, kForm, kExplain };

struct Options {
  bool gbk = false;
  Mode mode = Mode::kQuery;
  CodeForm form = CodeForm::kQuwei;
  std::vector<std::string> files;
  FontOptions font;  // the dot-matrix font export, font_options.h
};

// Through WriteAll, so that a console shows it right whatever its code page.
bool Say(int fd, const std::string& text) {
  std::string ignored;
  return WriteAll(fd, text.data(), text.size(), ignored);
}

void Complain(const std::string& message) {
  Say(kStandardError, std::string(kName) + ": " + message + "\n");
}

int Refuse(const std::string& message) {
  Complain(message);
  Say(kStandardError, std::string("Try '") + kName + " --help'.\n");
  return 2;
}

// The help or the version on standard output: 0, or 2 with a message when it cannot be written
// (a full disk, a closed output).
int Answer(const std::string& text) {
  std::string error;
  if (WriteAll(kStandardOutput, text.data(), text.size(), error)) return 0;
  Complain("cannot write the output: " + (error.empty() ? std::string("write failed") : error));
  return 2;
}

std::optional<CodeForm> FormNamed(std::string_view name) {
  if (name == "quwei") return CodeForm::kQuwei;
  if (name == "guobiao") return CodeForm::kGuobiao;
  if (name == "neima") return CodeForm::kNeima;
  if (name == "unicode") return CodeForm::kUnicode;
  if (name == "telegraph") return CodeForm::kTelegraph;
  if (name == "telegraph-tw") return CodeForm::kTelegraphTw;
  return std::nullopt;
}

// An argument that names a file: "-" (standard input) and anything that does not start with "-".
bool IsFileName(std::string_view arg) {
  return arg == "-" || arg.empty() || arg[0] != '-';
}

// One option but "--": nothing to go on (the mode it asks for, if any, in `mode`), or the exit
// status to end with at once.
std::optional<int> ParseOption(std::string_view arg, Options& options, std::optional<Mode>& mode) {
  if (arg == "--gbk") {
    options.gbk = true;
  } else if (arg == "--table") {
    mode = Mode::kTable;
  } else if (arg == "--json") {
    mode = Mode::kJson;
  } else if (arg == "--form") {
    mode = Mode::kForm;
  } else if (arg == "--explain") {
    mode = Mode::kExplain;
  } else if (arg == "--decode" || arg.rfind("--decode=", 0) == 0) {
    mode = Mode::kDecode;
    if (arg == "--decode") return std::nullopt;
    const std::optional<CodeForm> form = FormNamed(arg.substr(9));
    if (!form) {
      return Refuse("unknown form in '" + std::string(arg) +
                    "' (quwei, guobiao, neima, unicode, telegraph or telegraph-tw)");
    }
    options.form = *form;
  } else if (arg == "--version") {
    return Answer(std::string(kName) + " " + QUWEI_VERSION + "\n");
  } else {
    return Refuse("unknown option '" + std::string(arg) + "'");
  }
  return std::nullopt;
}

// `args` as CommandLineArguments gives them, the program's name first. Nothing to go on, or the
// exit status to end with at once.
std::optional<int> ParseOptions(const std::vector<std::string>& args, Options& options) {
  bool optionsEnded = false;
  std::optional<std::string_view> modeOption;  // the one that set the mode
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!optionsEnded) {
      // The help says where the glyphs of the font export asked for are, whatever the order.
      if (arg == "--help" || arg == "-h")
        return Answer(std::string(UsageText()) + FontUsageText(args));
      std::string error;
      const int taken = TakeFontOption(args, i, options.font, error);
      if (taken < 0) return Refuse(error);
      if (taken > 0) {
        i += static_cast<std::size_t>(taken - 1);
        continue;
      }
    }
    if (optionsEnded || IsFileName(arg)) {
      options.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::optional<Mode> mode;
    if (const std::optional<int> status = ParseOption(arg, options, mode)) return status;
    if (!mode) continue;
    if (modeOption && options.mode != *mode) {
      return Refuse("'" + std::string(*modeOption) + "' and '" + std::string(arg) +
                    "' cannot be used together");
    }
    options.mode = *mode;
    modeOption = arg;
  }
  // Their notes and steps are Chinese text that code page 936 need not hold: UTF-8 only.
  if (options.gbk && (options.mode == Mode::kForm || options.mode == Mode::kExplain)) {
    return Refuse("'--gbk' and '" + std::string(*modeOption) + "' cannot be used together");
  }
  if (const std::optional<std::string> error =
          CheckFontOptions(options.font, modeOption.value_or(""), options.gbk, options.files)) {
    return Refuse(*error);
  }
  if (options.font.mode != FontExport::kNone) return std::nullopt;  // it reads its own input
  if (options.files.empty()) options.files.emplace_back("-");
  return std::nullopt;
}

std::unique_ptr<Filter> ModeFilter(const Options& options, Output& output, GbkSink& sink,
                                   Workers& workers) {
  switch (options.mode) {
    case Mode::kQuery:
      if (options.gbk) return std::make_unique<ByteQuery>(sink, &workers);
      return std::make_unique<LineQuery>(output, &workers);
    case Mode::kTable:
      return std::make_unique<CodeTable>(output, TableFormat::kTabs, options.gbk);
    case Mode::kJson:
      return std::make_unique<CodeTable>(output, TableFormat::kJson, options.gbk);
    case Mode::kForm:
      return std::make_unique<NameForm>(output);
    case Mode::kExplain:
      return std::make_unique<CodeExplainer>(output);
    case Mode::kDecode:
      break;
  }
  return std::make_unique<CodeDecoder>(sink, options.form, options.gbk);
}

// Reads one open file through the filter; false when the filter or the output stops.
bool Pump(int fd, const std::string& name, Filter& filter, GbkSink& sink, const Output& output,
          char* buffer, std::size_t readSize, int& status) {
  for (;;) {
    std::string error;
    long n = ReadSome(fd, buffer, readSize, error);
    if (n < 0) {
      Complain(name + ": " + error);
      status = 2;
      return true;
    }
    if (n == 0) return true;
    // More that is there at once joins the piece; an end or a failure is met by the next read.
    while (static_cast<std::size_t>(n) < readSize && MoreWaiting(fd)) {
      const long more = ReadSome(fd, buffer + n, readSize - static_cast<std::size_t>(n), error);
      if (more <= 0) break;
      n += more;
    }
    if (!filter.Take({buffer, static_cast<std::size_t>(n)})) return false;
    // Less than asked for: the input comes as it is typed or produced, so the output follows.
    if (static_cast<std::size_t>(n) < readSize) sink.Flush();
    if (output.Failed()) return false;
  }
}

// A file, read ahead on a thread of its own while the cores compose what came before it; false
// when the filter or the output stops.
bool PumpAhead(int fd, const std::string& name, Filter& filter, const Output& output, int& status) {
  ReadAhead ahead([fd](char* buffer, std::size_t size,
                       std::string& error) { return ReadSome(fd, buffer, size, error); },
                  kAheadPiece);
  for (;;) {
    std::string_view piece;
    std::string error;
    if (!ahead.Next(piece, error)) {
      Complain(name + ": " + error);
      status = 2;
      return true;
    }
    if (piece.empty()) return true;
    if (!filter.Take(piece)) return false;
    if (output.Failed()) return false;
  }
}

int Run(const Options& options) {
  Output output([](std::string_view bytes, std::string& error) {
    return WriteAll(kStandardOutput, bytes.data(), bytes.size(), error);
  });
  const std::unique_ptr<GbkSink> sink = options.gbk ? RawSink(output) : Utf8Sink(output);
  // Threads only for the queries, which compose large pieces in parts; started once.
  Workers workers(options.mode == Mode::kQuery ? ThreadsToUse() : 1);
  std::unique_ptr<Filter> filter = ModeFilter(options, output, *sink, workers);
  // Code page 936 input has no byte-order marks: its bytes are taken as they are.
  if (!options.gbk) filter = std::make_unique<UnicodeInput>(std::move(filter));

  int status = 0;
  bool stopped = false;
  const std::size_t readSize = options.mode == Mode::kQuery ? kQueryReadSize : kReadSize;
  std::unique_ptr<char[]> buffer(new char[readSize]);
  for (const std::string& file : options.files) {
    const bool isStdin = file == "-";
    const std::string name = isStdin ? "standard input" : file;
    std::string error;
    const int fd = isStdin ? kStandardInput : OpenForReading(file, error);
    if (fd < 0) {
      Complain(name + ": " + error);
      status = 2;
      continue;
    }
    filter->BeginSource({name, 0});
    stopped = workers.Threads() > 1 && IsRegularFile(fd)
                  ? !PumpAhead(fd, name, *filter, output, status)
                  : !Pump(fd, name, *filter, *sink, output, buffer.get(), readSize, status);
    if (!isStdin) Close(fd);
    // Input that is not valid ends its own file only, as a file that cannot be read does; a
    // failed output ends the run.
    if (stopped && !output.Failed()) {
      filter->DropSource();
      stopped = false;
    }
    if (stopped) break;
  }
  if (!stopped) filter->Finish();
  sink->Flush();
  const Outcome outcome = filter->Result();
  for (const std::string& message : outcome.messages) Complain(message);
  if (output.Failed()) {
    Complain("cannot write the output: " + output.Error());
    return 2;
  }
  return std::max(status, outcome.status);
}

}  // namespace
}  // namespace quwei::cli

int main(int argc, char** argv) {
  quwei::cli::UseBinaryStandardStreams();
  quwei::cli::WidenOutputPipe();
  const std::vector<std::string> args = quwei::cli::CommandLineArguments(argc, argv);
  quwei::cli::Options options;
  if (const auto status = quwei::cli::ParseOptions(args, options)) return *status;
  if (options.font.mode != quwei::cli::FontExport::kNone) {
    return quwei::cli::RunFontExport(options.font, options.files, options.gbk);
  }
  quwei::cli::SetConsoleBytes(options.gbk ? quwei::cli::ConsoleBytes::kGbk
                                          : quwei::cli::ConsoleBytes::kUtf8);
  return quwei::cli::Run(options);
}
