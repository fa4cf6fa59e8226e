// The three ways quwei-cli turns its input into output, each taking the input in pieces of any
// size so that memory stays bounded however long the input, or a line of it, is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quwei::cli {

// Buffered output: large writes, and the first failure kept.
class Output {
 public:
  // Sends bytes on (to standard output); false, with a message, when it cannot.
  using Writer = std::function<bool(std::string_view bytes, std::string& error)>;
  explicit Output(Writer writer);

  // Room for `n` more bytes at the end of the buffer; Commit says how many were written there.
  char* Reserve(std::size_t n);
  void Commit(std::size_t n);
  void Write(std::string_view bytes);
  bool Flush();
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  Writer writer_;
  std::unique_ptr<char[]> buffer_;  // not zero-filled: every byte is written before it is sent
  std::size_t capacity_;
  std::size_t size_ = 0;
  std::string error_;
};

// Where the output's code page 936 text goes: to the output as it is, or converted to UTF-8.
class GbkSink {
 public:
  virtual ~GbkSink() = default;
  virtual char* Reserve(std::size_t n) = 0;
  virtual void Commit(std::size_t n) = 0;
  // Hands everything taken so far to the output and flushes it.
  virtual bool Flush() = 0;
  void Write(std::string_view gbk);
};

std::unique_ptr<GbkSink> RawSink(Output& output);
std::unique_ptr<GbkSink> Utf8Sink(Output& output);

// The place of a piece of input: the name of the file it comes from and the offset of its first
// byte in that file.
struct Place {
  std::string source;
  std::uint64_t offset;
};

// One input line at a time, as the desktop program queries its input box: UTF-8 in, each line
// (without its LF or CR LF) converted to code page 936 and composed, one result line out per
// input line. Stops at the first invalid UTF-8 sequence.
class LineQuery {
 public:
  explicit LineQuery(GbkSink& sink);
  // False once invalid UTF-8 is met; `invalidAt` then says where it starts.
  bool Take(std::string_view bytes, const Place& place);
  bool Finish();  // the end of all input
  const Place& invalidAt() const { return invalidAt_; }

 private:
  void TakeGbk(std::string_view gbk);
  void Continue(std::string_view gbk);  // more of the current line, no line end in it
  // The rest of the current line, up to its LF (whose CR, if any, is no part of the line), or up
  // to the end of the input.
  void EndLine(std::string_view gbk, bool atLineFeed);

  GbkSink& sink_;
  std::unique_ptr<char[]> gbk_;  // the conversion of one piece
  std::size_t gbkCapacity_ = 0;
  std::string line_;     // the current line's bytes not composed yet, from an even offset on
  bool inLine_ = false;  // some of the current line has been taken
  std::string pending_;  // the start of a UTF-8 sequence that the piece cut off
  Place pendingPlace_;
  Place invalidAt_;
};

// --gbk: the whole input is one text of code page 936, composed as a whole; pieces are cut at
// even offsets, so the pairs fall as in one piece.
class ByteQuery {
 public:
  explicit ByteQuery(GbkSink& sink) : sink_(sink) {}
  void Take(std::string_view bytes);
  void Finish();

 private:
  GbkSink& sink_;
  std::string odd_;  // a byte left over from the last piece
};

// --decode: every run of four ASCII digits that is a code of the table gives its character;
// anything else separates codes; one output line per input line. A run that is no code is kept
// as an error, with its place.
class CodeDecoder {
 public:
  explicit CodeDecoder(GbkSink& sink) : sink_(sink) {}
  void BeginSource(const std::string& name);  // lines are counted from 1 in each file
  void Take(std::string_view bytes);
  void Finish();
  // The messages for the runs that were no code, at most kMaxMessages of them, and how many
  // there were in all.
  static constexpr std::size_t kMaxMessages = 100;
  const std::vector<std::string>& errors() const { return errors_; }
  std::uint64_t errorCount() const { return errorCount_; }

 private:
  void EndRun();
  GbkSink& sink_;
  std::string source_;
  std::uint64_t line_ = 1;     // the current line of `source_`
  bool lineHasBytes_ = false;  // for the last line, when no LF ends it
  std::string run_;            // the digits of the current run, the first few of them
  std::uint64_t runLength_ = 0;
  std::string runSource_;
  std::uint64_t runLine_ = 0;
  std::string out_;
  std::vector<std::string> errors_;
  std::uint64_t errorCount_ = 0;
};

}  // namespace quwei::cli
