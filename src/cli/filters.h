// The ways quwei-cli turns its input into output, each a filter that takes the input in pieces
// of any size, so that memory stays bounded however long the input, or a line of it, is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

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
  std::uint64_t offset = 0;
};

// What went wrong in the input, told after the output: the exit status it calls for (0 for
// nothing, 1 for codes that are no character, 2 for input that is not valid) and one message
// for each thing.
struct Outcome {
  int status = 0;
  std::vector<std::string> messages;
};

// One mode of quwei-cli: takes the input file after file, each in pieces of any size, and
// writes its output as it goes.
class Filter {
 public:
  virtual ~Filter() = default;
  // The bytes that follow come from `start.source`, the first of them at `start.offset`.
  virtual void BeginSource(const Place& start) = 0;
  // False once the input is found not valid: the filter then takes nothing more.
  virtual bool Take(std::string_view bytes) = 0;
  // The end of all input; false if it ends in the middle of something.
  virtual bool Finish() = 0;
  virtual Outcome Result() const = 0;
};

// The message for input that is not valid UTF-8 (or UTF-16) at `at`.
std::string InvalidMessage(const Place& at, const char* encoding = "UTF-8");

// One input line at a time, as the desktop program queries its input box: UTF-8 in, each line
// (without its LF or CR LF) converted to code page 936 and composed, one result line out per
// input line. Stops at the first invalid UTF-8 sequence.
class LineQuery final : public Filter {
 public:
  explicit LineQuery(GbkSink& sink);
  void BeginSource(const Place& start) override;
  bool Take(std::string_view bytes) override;  // false once invalid UTF-8 is met
  bool Finish() override;
  Outcome Result() const override;
  // Where the invalid UTF-8 starts, once it has been met.
  const std::optional<Place>& InvalidAt() const { return invalidAt_; }

 private:
  void TakeGbk(std::string_view gbk);
  void Continue(std::string_view gbk);  // more of the current line, no line end in it
  // The rest of the current line, up to its LF (whose CR, if any, is no part of the line), or up
  // to the end of the input.
  void EndLine(std::string_view gbk, bool atLineFeed);

  GbkSink& sink_;
  Place at_;                     // of the next byte to come
  std::unique_ptr<char[]> gbk_;  // the conversion of one piece
  std::size_t gbkCapacity_ = 0;
  std::string line_;     // the current line's bytes not composed yet, from a character on
  bool inLine_ = false;  // some of the current line has been taken
  std::string pending_;  // the start of a UTF-8 sequence that the piece cut off
  Place pendingPlace_;
  std::optional<Place> invalidAt_;
};

// --gbk: the whole input is one text of code page 936, composed as a whole; a byte at the end of
// a piece that may start a character with the next byte waits for it, so the characters fall as
// in one piece.
class ByteQuery final : public Filter {
 public:
  explicit ByteQuery(GbkSink& sink) : sink_(sink) {}
  void BeginSource(const Place&) override {}
  bool Take(std::string_view bytes) override;
  bool Finish() override;
  Outcome Result() const override { return {}; }

 private:
  GbkSink& sink_;
  std::string waiting_;  // a byte left over from the last piece
};

// How --decode reads a code: 区位码 as four decimal digits (1601, or full-width, １６０１),
// 国标码 or 机内码 as four hex digits with or without 0x (3021, 0xB0A1), or a Unicode code point
// as four to six hex digits with or without U+ (U+554A, u+554a, 554A).
enum class CodeForm { kQuwei, kGuobiao, kNeima, kUnicode };

// --decode: the input is cut into tokens, runs of ASCII letters and digits and full-width digits
// (with the + of a U+ or u+ at their start); anything else separates them. Every token that is a
// code of the form, and the code of a character of GB 2312, gives that character; one output line
// per input line. Any other token is kept as an error, with its place: a code that is no
// character, and a token that is no code of the form.
class CodeDecoder final : public Filter {
 public:
  // `gbkInput`: the input is code page 936 (--gbk), where a full-width digit is A3 B0 to A3 B9,
  // rather than UTF-8.
  explicit CodeDecoder(GbkSink& sink, CodeForm form = CodeForm::kQuwei, bool gbkInput = false)
      : sink_(sink), form_(form), gbkInput_(gbkInput) {}
  void BeginSource(const Place& start) override;  // lines are counted from 1 in each file
  bool Take(std::string_view bytes) override;
  bool Finish() override;
  Outcome Result() const override;
  // The messages for the tokens that gave no character, at most kMaxMessages of them, and how
  // many there were in all.
  static constexpr std::size_t kMaxMessages = 100;
  const std::vector<std::string>& Errors() const { return errors_; }
  std::uint64_t ErrorCount() const { return errorCount_; }

 private:
  // One character of the input: an ASCII character, a full-width digit (given as its ASCII
  // digit), or 0 for any other character.
  void TakeCharacter(char c, bool fullWidth);
  void TakeByte(unsigned char b);
  void EndToken();
  // Why the current token gives no character, or empty when it gives one (then `gbk` holds its
  // bytes).
  std::string Check(std::string& gbk) const;

  GbkSink& sink_;
  CodeForm form_;
  bool gbkInput_;
  std::string source_;
  std::uint64_t line_ = 1;     // the current line of `source_`
  bool lineHasBytes_ = false;  // for the last line, when no LF ends it
  std::string pending_;        // the first bytes of what may be a full-width digit
  bool inToken_ = false;
  std::string token_;              // its first characters, a full-width digit as its ASCII digit
  std::string shown_;              // its first characters as they were written, in UTF-8
  std::uint64_t tokenLength_ = 0;  // in characters
  bool allDecimal_ = true;         // every character a digit, ASCII or full-width
  bool allHex_ = true;             // every character an ASCII hex digit
  bool allHexAfterTwo_ = true;     // the same from the third character on (after 0x or U+)
  std::string tokenSource_;
  std::uint64_t tokenLine_ = 0;
  std::string out_;
  std::vector<std::string> errors_;
  std::uint64_t errorCount_ = 0;
};

// --table: one row for every character of the input (a line break gives none): the character,
// its 区位码, 国标码 and 机内码 when it is one of GB 2312, its Unicode code point, and its
// GB 18030 bytes when it is not. Tab-separated with a header row, or one JSON object per line.
// The input is UTF-8, or code page 936 with `gbkInput` (and then so is the output's character).
enum class TableFormat { kTabs, kJson };
class CodeTable final : public Filter {
 public:
  CodeTable(Output& output, TableFormat format, bool gbkInput);
  void BeginSource(const Place& start) override;
  bool Take(std::string_view bytes) override;
  bool Finish() override;
  Outcome Result() const override;
  const std::optional<Place>& InvalidAt() const { return invalidAt_; }

 private:
  struct Character;
  void TakeGbkPiece(std::string_view bytes);
  bool TakeUtf8Piece(std::string_view bytes, const Place& place);
  // Whole characters only.
  void TakeUtf8(std::string_view utf8);
  void TakeGbk(std::string_view gbk);
  void Emit(const Character& c);
  void PutRow(const Character& c);

  Output& output_;
  TableFormat format_;
  bool gbkInput_;
  Place at_;
  std::string pending_;  // a UTF-8 sequence, or a lead byte, that the piece cut off
  Place pendingPlace_;
  bool crPending_ = false;  // a CR, which gives no row if an LF follows it
  std::unique_ptr<char[]> converted_;
  std::size_t convertedCapacity_ = 0;
  std::optional<Place> invalidAt_;
};

// In front of the UTF-8 modes: a UTF-8 byte-order mark at the start of a file is dropped, and a
// file that starts with a UTF-16 byte-order mark (FF FE, or FE FF) is read as UTF-16 and handed
// on as UTF-8. A lone surrogate, or an odd byte at the end, is not valid UTF-16.
class UnicodeInput final : public Filter {
 public:
  explicit UnicodeInput(std::unique_ptr<Filter> next) : next_(std::move(next)) {}
  void BeginSource(const Place& start) override;
  bool Take(std::string_view bytes) override;
  bool Finish() override;
  Outcome Result() const override;

 private:
  enum class Form { kUndecided, kUtf8, kUtf16Le, kUtf16Be };
  bool Decide(bool atEnd);  // from head_; false when invalid
  bool EndSource();
  bool TakeUtf16(std::string_view bytes);

  std::unique_ptr<Filter> next_;
  Form form_ = Form::kUtf8;
  Place start_;
  std::string head_;          // the first bytes of a file, until its form is known
  std::uint64_t offset_ = 0;  // in the current file, of the next byte
  std::string unit_;          // a byte of a UTF-16 code unit that the piece cut off
  char16_t high_ = 0;         // a high surrogate waiting for its low one
  std::uint64_t highAt_ = 0;
  std::string utf8_;
  std::optional<Place> invalidAt_;
};

}  // namespace quwei::cli
