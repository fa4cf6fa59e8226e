#include "cli/code_decoder.h"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "cli/gb2312_utf8.h"
#include "encoding/codepage.h"
#include "encoding/rules/gbk.h"
#include "encoding/rules/utf16.h"
#include "encoding/rules/utf8.h"
#include "lookup/gb2312.h"
#include "lookup/telegraph.h"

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
std::string CharacterOf(std::optional<lookup::ZonePosition> code, const char* notACode,
                        std::string& gbk) {
  if (!code) return notACode;
  if (!lookup::HoldsCharacter(*code)) return "holds no character of GB 2312";
  const unsigned neima = lookup::NeimaCode(*code);
  gbk = {static_cast<char>(neima >> 8), static_cast<char>(neima & 0xFF)};
  return {};
}

// The bytes of a full-width digit, ０ (U+FF10) to ９: in UTF-8 EF BC 90 to EF BC 99, in code
// page 936 A3 B0 to A3 B9.
constexpr unsigned char kUtf8FullWidth[2] = {0xEF, 0xBC};
constexpr unsigned char kUtf8FullWidthZero = 0x90;
constexpr unsigned char kGbkFullWidth = 0xA3;
constexpr unsigned char kGbkFullWidthZero = 0xB0;

// Code page 936 input is cut as the query cuts it.
using encoding::IsGbkLead;
using encoding::IsGbkTrail;

// The UTF-8 of every character of GB 2312, three bytes each (all of them are in the Basic
// Multilingual Plane beyond U+07FF), from one conversion of them all.
struct Gb2312Utf8 {
  std::array<std::array<char, 4>, lookup::kZonesPerSet * lookup::kZonesPerSet> utf8{};
  std::array<unsigned char, lookup::kZonesPerSet * lookup::kZonesPerSet> size{};
  Gb2312Utf8() {
    ForEachGb2312Character([this](lookup::ZonePosition code, std::string_view bytes, char32_t) {
      if (bytes.size() > 4) return;
      const auto place =
          static_cast<std::size_t>((code.zone - 1) * lookup::kZonesPerSet + code.position - 1);
      std::memcpy(utf8[place].data(), bytes.data(), bytes.size());
      size[place] = static_cast<unsigned char>(bytes.size());
    });
  }
};

// Which places of the grid hold a character, as HoldsCharacter says, for a lookup without a call.
struct Gb2312Places {
  std::array<bool, lookup::kZonesPerSet * lookup::kZonesPerSet> holds{};
  Gb2312Places() {
    for (int zone = 1; zone <= lookup::kZonesPerSet; ++zone) {
      for (int position = 1; position <= lookup::kZonesPerSet; ++position) {
        holds[static_cast<std::size_t>((zone - 1) * lookup::kZonesPerSet + position - 1)] =
            lookup::HoldsCharacter({zone, position});
      }
    }
  }
  bool Holds(int zone, int position) const {
    return zone >= 1 && zone <= lookup::kZonesPerSet && position >= 1 &&
           position <= lookup::kZonesPerSet &&
           holds[static_cast<std::size_t>((zone - 1) * lookup::kZonesPerSet + position - 1)];
  }
};

}  // namespace

// `gbk` holds characters of GB 2312 and line feeds only.
std::string_view CodeDecoder::Utf8OfGb2312(std::string_view gbk, std::string& utf8) {
  static const Gb2312Utf8 table;
  utf8.resize(gbk.size() / 2 * 4 + gbk.size() % 2 + 4);
  char* out = utf8.data();
  for (std::size_t at = 0; at < gbk.size();) {
    const auto lead = static_cast<unsigned char>(gbk[at]);
    if (lead < 0x80) {
      *out++ = gbk[at++];
      continue;
    }
    const std::size_t place =
        (lead - 0xA1) * lookup::kZonesPerSet + (static_cast<unsigned char>(gbk[at + 1]) - 0xA1);
    std::memcpy(out, table.utf8[place].data(), 4);
    out += table.size[place];
    at += 2;
  }
  return {utf8.data(), static_cast<std::size_t>(out - utf8.data())};
}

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

std::size_t CodeDecoder::TakeQuickly(std::string_view bytes, std::size_t at) {
  const bool decimal = form_ == CodeForm::kQuwei;
  if (!decimal && form_ != CodeForm::kGuobiao && form_ != CodeForm::kNeima) return at;
  static const Gb2312Places places;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // The characters go out through a small buffer, after what the slow way has put in out_.
  char buffer[16384];
  std::size_t used = 0;
  const auto room = [&](std::size_t k) {  // for k more bytes, whole characters in the buffer
    if (used + k <= sizeof buffer) return;
    Emit();
    out_.clear();
    EmitGbk({buffer, used});
    used = 0;
  };
  while (at < n) {
    const unsigned b = p[at];
    if (b == '\n') {
      room(1);
      buffer[used++] = '\n';
      ++line_;
      lineHasBytes_ = false;
      ++at;
      continue;
    }
    if (!(b < 0x80 && IsAsciiLetterOrDigit(static_cast<char>(b)))) {
      // A separator: ASCII, or in UTF-8 a byte of a character that cannot be a full-width digit.
      if (b >= 0x80 && (gbkInput_ || b == kUtf8FullWidth[0])) break;
      lineHasBytes_ = true;
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    while (end < n && p[end] < 0x80 && IsAsciiLetterOrDigit(static_cast<char>(p[end]))) ++end;
    // The token must end here, at an ASCII separator (a + joins only a U, which is no code here).
    if (end == n || p[end] >= 0x80) break;
    std::string_view token = bytes.substr(at, end - at);
    int zone = 0, position = 0;
    if (decimal) {
      if (token.size() != 4) break;
      const auto digit = [](char c) { return static_cast<unsigned>(c - '0'); };
      if (digit(token[0]) > 9 || digit(token[1]) > 9 || digit(token[2]) > 9 ||
          digit(token[3]) > 9) {
        break;
      }
      zone = static_cast<int>(digit(token[0]) * 10 + digit(token[1]));
      position = static_cast<int>(digit(token[2]) * 10 + digit(token[3]));
    } else {
      if (token.size() == 6 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        token.remove_prefix(2);
      }
      if (token.size() != 4) break;
      unsigned value = 0;
      bool hex = true;
      for (const char c : token) {
        hex = hex && IsHexDigit(c);
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
      }
      if (!hex) break;
      const int offset = form_ == CodeForm::kGuobiao ? 0x20 : 0xA0;
      zone = static_cast<int>(value >> 8) - offset;
      position = static_cast<int>(value & 0xFF) - offset;
    }
    if (!places.Holds(zone, position)) break;  // told the slow way, with its place
    room(2);
    buffer[used++] = static_cast<char>(0xA0 + zone);
    buffer[used++] = static_cast<char>(0xA0 + position);
    lineHasBytes_ = true;
    at = end;
  }
  out_.append(buffer, used);
  return at;
}

bool CodeDecoder::Take(std::string_view bytes) {
  out_.clear();
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (pending_.empty() && !inToken_) {
      at = TakeQuickly(bytes, at);
      if (at == bytes.size()) break;
    }
    TakeByte(static_cast<unsigned char>(bytes[at++]));
  }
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
    EmitGbk(out_);
  }
}

void CodeDecoder::EmitGbk(std::string_view gbk) {
  if (gbkInput_) {
    sink_.Write(gbk);
  } else {
    // Characters of GB 2312 and line feeds only: to UTF-8 by a table made from the conversion.
    sink_.WriteUtf8(Utf8OfGb2312(gbk, utf8_));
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
    const std::optional<char32_t> c = lookup::CharacterOfTelegraphCode(
        std::stoi(code),
        mainland ? lookup::TelegraphBook::kMainland : lookup::TelegraphBook::kTaiwan);
    // Of a run, the code that fails is named too.
    const std::string which =
        token_.size() > 4 ? "has " + code + " (code " + std::to_string(at / 4 + 1) + "), which"
                          : "is a code that";
    if (!c) {
      return which + (mainland ? " the mainland's" : " Taiwan's") +
             " telegraph book gives no character";
    }
    char utf8[4];
    const std::string character(utf8, encoding::WriteUtf8Sequence(*c, utf8));
    if (!gbkInput_) {
      out += character;
      continue;
    }
    const lookup::GbkText bytes = encoding::GbkFromUtf8(character);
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
    return CharacterOf(lookup::FromQuwei(std::stoi(token_)),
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
    return form_ == CodeForm::kGuobiao ? CharacterOf(lookup::FromGuobiao(HexValue(value)),
                                                     "is not a guobiao code (bytes 21 to 7E)", gbk)
                                       : CharacterOf(lookup::FromNeima(HexValue(value)),
                                                     "is not a neima code (bytes A1 to FE)", gbk);
  }
  constexpr char kNoCodePoint[] = "is not a code point (four to six hex digits, after U+ or alone)";
  if (!hex || digits < 4 || digits > 6) return kNoCodePoint;
  const unsigned codePoint = HexValue(value);
  if (codePoint > 0x10FFFF || encoding::IsSurrogate(codePoint)) return kNoCodePoint;
  char utf8[4];
  const char* end = encoding::WriteUtf8Sequence(codePoint, utf8);
  const lookup::GbkText bytes = encoding::GbkFromUtf8({utf8, static_cast<std::size_t>(end - utf8)});
  if (bytes.size() != 2) return "is not a character of GB 2312";
  const std::string why = CharacterOf(lookup::FromGbkPair(static_cast<unsigned char>(bytes[0]),
                                                          static_cast<unsigned char>(bytes[1])),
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
