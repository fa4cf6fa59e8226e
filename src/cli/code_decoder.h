// --decode: the other way round, every code in the input gives its character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/filter.h"
#include "cli/gbk_sink.h"

namespace quwei::cli {

// How --decode reads a code: 区位码 as four decimal digits (1601, or full-width, １６０１),
// 国标码 or 机内码 as four hex digits with or without 0x (3021, 0xB0A1), or a Unicode code point
// as four to six hex digits with or without U+ (U+554A, u+554a, 554A), or a telegraph code of the
// mainland's book or Taiwan's as four decimal digits, ASCII or full-width, where a run of digits
// whose length is a multiple of four is that many codes (002224290207, as forms write them).
enum class CodeForm { kQuwei, kGuobiao, kNeima, kUnicode, kTelegraph, kTelegraphTw };

// The input is cut into tokens, runs of ASCII letters and digits and full-width digits (with the
// + of a U+ or u+ at their start); anything else separates them. Every token that is a code of
// the form, and the code of a character of GB 2312 (or of the telegraph book), gives that
// character; one output line per
// input line. Any other token is kept as an error, with its place: a code that is no character,
// and a token that is no code of the form.
class CodeDecoder final : public Filter {
 public:
  // `gbkInput`: the input is code page 936 (--gbk), where a full-width digit is A3 B0 to A3 B9,
  // rather than UTF-8.
  explicit CodeDecoder(GbkSink& sink, CodeForm form = CodeForm::kQuwei, bool gbkInput = false);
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
  // From `at`, between tokens, as TakeByte would take them byte by byte: the ASCII separators,
  // the line feeds, the bytes of characters that only separate, and the tokens that are codes of
  // the usual forms of GB 2312 characters; stops at anything else (a token that is not such a
  // code, one that may go on in the next piece, a byte that may start a full-width digit).
  // Returns where it stopped.
  std::size_t TakeQuickly(std::string_view bytes, std::size_t at);
  void EndToken();
  // Why the current token gives no character, or empty when it gives one (then `gbk` holds its
  // bytes).
  std::string Check(std::string& gbk) const;
  std::string CheckTelegraph(std::string& out) const;
  bool Telegraph() const {
    return form_ == CodeForm::kTelegraph || form_ == CodeForm::kTelegraphTw;
  }
  // Hands `bytes` on in the output's encoding: code page 936 for code page 936 input, otherwise
  // UTF-8 (the telegraph forms' characters need not be in code page 936).
  void Send(std::string_view bytes);
  // Appends the GB 2312 character `gbk` (two bytes) to out_, in the output's encoding.
  void AppendCharacter(std::string_view gbk);

  GbkSink& sink_;
  CodeForm form_;
  bool gbkInput_;
  std::string source_;
  std::uint64_t line_ = 1;     // the current line of `source_`
  bool lineHasBytes_ = false;  // for the last line, when no LF ends it
  std::string pending_;        // the first bytes of what may be a full-width digit
  bool inToken_ = false;
  std::string token_;  // its first characters (all, for a telegraph run), full-width as ASCII
  std::string shown_;  // its first characters as they were written, in UTF-8
  std::uint64_t tokenLength_ = 0;  // in characters
  bool allDecimal_ = true;         // every character a digit, ASCII or full-width
  bool allHex_ = true;             // every character an ASCII hex digit
  bool allHexAfterTwo_ = true;     // the same from the third character on (after 0x or U+)
  std::string tokenSource_;
  std::uint64_t tokenLine_ = 0;
  std::string out_;  // the output so far, in the output's encoding
  // For TakeQuickly, made once for the forms it takes: what each byte is to it, the output of
  // every 区位码 place, and its output, sent after out_ whenever it fills or TakeQuickly stops.
  const unsigned char* kinds_ = nullptr;
  const std::array<char, 4>* cells_ = nullptr;
  std::unique_ptr<char[]> quick_;
  std::vector<std::string> errors_;
  std::uint64_t errorCount_ = 0;
};

}  // namespace quwei::cli
