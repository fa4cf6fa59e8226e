#include "cli/code_decoder.h"

#include <optional>

#include "lookup/gb2312.h"
#include "lookup/telegraph.h"
#include "os/codepage.h"
#include "os/codepage_utf8.h"

namespace quwei::cli {
namespace {

constexpr std::size_t kCharactersShown = 8;  // of a long token, in its message
constexpr std::size_t kCharactersKept = 16;  // more than any code has

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsAsciiLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

unsigned HexValue(std::string_view digits) {
  return static_cast<unsigned>(std::stoul(std::string(digits), nullptr, 16));
}

// The character's two bytes, or why there is none.
std::string CharacterOf(std::optional<ZonePosition> code, const char* notACode, std::string& gbk) {
  if (!code) return notACode;
  if (!HoldsCharacter(*code)) return "holds no character of GB 2312";
  const unsigned neima = NeimaCode(*code);
  gbk = {static_cast<char>(neima >> 8), static_cast<char>(neima & 0xFF)};
  return {};
}

// The bytes of a full-width digit, ０ (U+FF10) to ９: in UTF-8 EF BC 90 to EF BC 99, in code
// page 936 A3 B0 to A3 B9.
constexpr unsigned char kUtf8FullWidth[2] = {0xEF, 0xBC};
constexpr unsigned char kUtf8FullWidthZero = 0x90;
constexpr unsigned char kGbkFullWidth = 0xA3;
constexpr unsigned char kGbkFullWidthZero = 0xB0;

bool IsGbkLead(unsigned char b) {
  return b >= 0x81 && b <= 0xFE;
}
bool IsGbkTrail(unsigned char b) {
  return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

}  // namespace

void CodeDecoder::BeginSource(const Place& start) {
  source_ = start.source;
  line_ = 1;
}

void CodeDecoder::TakeCharacter(char c, bool fullWidth) {
  // The + of U+ joins a token that is a U so far.
  const bool plus = c == '+' && inToken_ && tokenLength_ == 1 && (token_ == "U" || token_ == "u");
  const bool joins = IsAsciiLetterOrDigit(c) || plus;
  if (inToken_ && !joins) EndToken();
  if (c == '\n') {
    out_.push_back('\n');
    ++line_;
    lineHasBytes_ = false;
    return;
  }
  lineHasBytes_ = true;
  if (!joins) return;
  if (!inToken_) {
    inToken_ = true;
    tokenSource_ = source_;
    tokenLine_ = line_;
    token_.clear();
    shown_.clear();
    tokenLength_ = 0;
    allDecimal_ = allHex_ = allHexAfterTwo_ = true;
  }
  const bool decimal = c >= '0' && c <= '9';
  const bool hex = !fullWidth && IsHexDigit(c);
  allDecimal_ = allDecimal_ && decimal;
  allHex_ = allHex_ && hex;
  if (tokenLength_ >= 2) allHexAfterTwo_ = allHexAfterTwo_ && hex;
  if (token_.size() < kCharactersKept || Telegraph()) token_.push_back(c);
  if (tokenLength_ < kCharactersShown) {
    if (fullWidth) {
      shown_ += "\xEF\xBC";
      shown_.push_back(static_cast<char>(kUtf8FullWidthZero + (c - '0')));
    } else {
      shown_.push_back(c);
    }
  }
  ++tokenLength_;
}

void CodeDecoder::TakeByte(unsigned char b) {
  if (!pending_.empty()) {
    const auto first = static_cast<unsigned char>(pending_[0]);
    if (gbkInput_) {
      if (IsGbkTrail(b)) {  // a character of two bytes
        pending_.clear();
        const bool digit =
            first == kGbkFullWidth && b >= kGbkFullWidthZero && b <= kGbkFullWidthZero + 9;
        TakeCharacter(digit ? static_cast<char>('0' + (b - kGbkFullWidthZero)) : '\0', digit);
        return;
      }
      pending_.clear();
      TakeCharacter('\0', false);  // a lead byte alone; the byte after it is a character
    } else if (pending_.size() == 1 && b == kUtf8FullWidth[1]) {
      pending_.push_back(static_cast<char>(b));
      return;
    } else if (pending_.size() == 2 && b >= kUtf8FullWidthZero && b <= kUtf8FullWidthZero + 9) {
      pending_.clear();
      TakeCharacter(static_cast<char>('0' + (b - kUtf8FullWidthZero)), true);
      return;
    } else {
      pending_.clear();
      TakeCharacter('\0', false);  // another character; this byte is part of it or after it
      if (b >= 0x80 && b < 0xC0) return;
    }
  }
  if (b < 0x80) {
    TakeCharacter(static_cast<char>(b), false);
  } else if (gbkInput_ ? IsGbkLead(b) : b == kUtf8FullWidth[0]) {
    pending_.push_back(static_cast<char>(b));
  } else if (gbkInput_ || b >= 0xC0) {
    TakeCharacter('\0', false);  // the start of a character that is no digit
  } else {
    lineHasBytes_ = true;  // a continuation byte of a character already separating
  }
}

bool CodeDecoder::Take(std::string_view bytes) {
  out_.clear();
  for (const char c : bytes) TakeByte(static_cast<unsigned char>(c));
  Emit();
  return true;
}

bool CodeDecoder::Finish() {
  out_.clear();
  if (!pending_.empty()) {
    pending_.clear();
    TakeCharacter('\0', false);
  }
  if (inToken_) EndToken();
  if (lineHasBytes_) out_.push_back('\n');
  lineHasBytes_ = false;
  Emit();
  return true;
}

void CodeDecoder::Emit() {
  if (Telegraph() && !gbkInput_) {
    sink_.WriteUtf8(out_);
  } else {
    sink_.Write(out_);
  }
}

Outcome CodeDecoder::Result() const {
  Outcome outcome;
  if (errorCount_ == 0) return outcome;
  outcome.status = 1;
  outcome.messages = errors_;
  if (errorCount_ > errors_.size()) {
    outcome.messages.push_back("and " + std::to_string(errorCount_ - errors_.size()) +
                               " more codes that are no character");
  }
  return outcome;
}

std::string CodeDecoder::CheckTelegraph(std::string& out) const {
  const bool mainland = form_ == CodeForm::kTelegraph;
  if (!allDecimal_) return "is not a telegraph code (four decimal digits)";
  if (tokenLength_ % 4 != 0) {
    return "is not a run of four-digit telegraph codes (" + std::to_string(tokenLength_) +
           " digits)";
  }
  for (std::size_t at = 0; at < token_.size(); at += 4) {
    const std::string code = token_.substr(at, 4);
    const std::optional<char32_t> c = CharacterOfTelegraphCode(
        std::stoi(code), mainland ? TelegraphBook::kMainland : TelegraphBook::kTaiwan);
    // Of a run, the code that fails is named too.
    const std::string which =
        token_.size() > 4 ? "has " + code + " (code " + std::to_string(at / 4 + 1) + "), which"
                          : "is a code that";
    if (!c) {
      return which + (mainland ? " the mainland's" : " Taiwan's") +
             " telegraph book gives no character";
    }
    char utf8[4];
    const std::string character(utf8, utf8::WriteSequence(*c, utf8));
    if (!gbkInput_) {
      out += character;
      continue;
    }
    const GbkText bytes = os::GbkFromUtf8(character);
    if (bytes == "?") {
      return which + " gives a character that code page 936 cannot hold (U+" + [&] {
        static constexpr char kHexDigits[] = "0123456789ABCDEF";
        std::string hex;
        for (char32_t v = *c; v != 0 || hex.size() < 4; v >>= 4) {
          hex.insert(hex.begin(), kHexDigits[v & 0xF]);
        }
        return hex;
      }() + ")";
    }
    out += bytes;
  }
  return {};
}

std::string CodeDecoder::Check(std::string& gbk) const {
  if (Telegraph()) return CheckTelegraph(gbk);
  const std::string count = " (" + std::to_string(tokenLength_) + " digits)";
  if (form_ == CodeForm::kQuwei) {
    if (!allDecimal_) return "is not a zone-position code (four decimal digits)";
    if (tokenLength_ != 4) return "is not a four-digit code" + count;
    return CharacterOf(FromQuwei(std::stoi(token_)),
                       "is not a zone-position code (zones and positions 01 to 94)", gbk);
  }
  // The hex forms, with their prefix: 0x for 国标码 and 机内码, U+ for a code point.
  const bool unicode = form_ == CodeForm::kUnicode;
  const bool prefixed =
      tokenLength_ >= 2 && (unicode ? (token_[0] == 'U' || token_[0] == 'u') && token_[1] == '+'
                                    : token_[0] == '0' && (token_[1] == 'x' || token_[1] == 'X'));
  const bool hex = prefixed ? allHexAfterTwo_ : allHex_;
  const std::uint64_t digits = tokenLength_ - (prefixed ? 2 : 0);
  const std::string_view value = std::string_view(token_).substr(prefixed ? 2 : 0);
  if (!unicode) {
    if (!hex) return "is not a code of four hex digits";
    if (digits != 4)
      return "is not a code of four hex digits (" + std::to_string(digits) + " digits)";
    return form_ == CodeForm::kGuobiao ? CharacterOf(FromGuobiao(HexValue(value)),
                                                     "is not a guobiao code (bytes 21 to 7E)", gbk)
                                       : CharacterOf(FromNeima(HexValue(value)),
                                                     "is not a neima code (bytes A1 to FE)", gbk);
  }
  constexpr char kNoCodePoint[] = "is not a code point (four to six hex digits, after U+ or alone)";
  if (!hex || digits < 4 || digits > 6) return kNoCodePoint;
  const unsigned codePoint = HexValue(value);
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return kNoCodePoint;
  char utf8[4];
  const char* end = utf8::WriteSequence(codePoint, utf8);
  const GbkText bytes = os::GbkFromUtf8({utf8, static_cast<std::size_t>(end - utf8)});
  if (bytes.size() != 2) return "is not a character of GB 2312";
  const std::string why = CharacterOf(
      FromGbkPair(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1])),
      "is not a character of GB 2312", gbk);
  return why.empty() ? why : "is not a character of GB 2312";
}

void CodeDecoder::EndToken() {
  inToken_ = false;
  std::string gbk;
  const std::string problem = Check(gbk);
  if (problem.empty()) {
    out_.append(gbk);
    return;
  }
  ++errorCount_;
  if (errors_.size() < kMaxMessages) {
    const std::string shown = shown_ + (tokenLength_ > kCharactersShown ? "..." : "");
    errors_.push_back(tokenSource_ + ":" + std::to_string(tokenLine_) + ": " + shown + " " +
                      problem);
  }
}

}  // namespace quwei::cli
