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
  static const Gb2312Utf8& Get() {
    static const Gb2312Utf8 table;
    return table;
  }
};

// What a byte is to TakeQuickly, where no token is open: kEnds and kLineFeed end a token (an
// ASCII separator; in UTF-8 the first byte of a character that is no digit; in code page 936 a
// byte that is a character of its own), kTrails is a later byte of a UTF-8 character (a
// separator between tokens, but none after a token's last digit), kJoins goes into a token, and
// kCareful may start a full-width digit (the character it starts only separates when it is whole
// and no digit).
enum ByteKind : unsigned char { kEnds, kLineFeed, kTrails, kJoins, kCareful };

// For every place 00 00 to 99 99 of a 区位码's digits, the output of its character: its bytes
// (UTF-8, or code page 936) in the first three bytes of the cell and their number in the fourth,
// to be written with one store. A cell of 0 bytes is a code for TakeByte (no character there).
using QuickCell = std::array<char, 4>;

struct QuickTables {
  std::array<unsigned char, 256> utf8Kinds{}, gbkKinds{};
  std::array<QuickCell, 100 * 100> utf8Cells{}, gbkCells{};
  QuickTables() {
    for (unsigned b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      unsigned char kind = b == '\n'                 ? kLineFeed
                           : IsAsciiLetterOrDigit(c) ? kJoins
                           : b < 0x80                ? kEnds
                           : b == kUtf8FullWidth[0]  ? kCareful
                           : b >= 0xC0               ? kEnds
                                                     : kTrails;
      utf8Kinds[b] = kind;
      // In code page 936 a lead byte starts a character of two bytes, and any other byte is one.
      gbkKinds[b] = b < 0x80 ? kind
                             : static_cast<unsigned char>(
                                   IsGbkLead(static_cast<unsigned char>(b)) ? kCareful : kEnds);
    }
    const Gb2312Utf8& table = Gb2312Utf8::Get();
    for (int zone = 1; zone <= lookup::kZonesPerSet; ++zone) {
      for (int position = 1; position <= lookup::kZonesPerSet; ++position) {
        if (!lookup::HoldsCharacter({zone, position})) continue;
        const auto cell = static_cast<std::size_t>(zone * 100 + position);
        gbkCells[cell] = {static_cast<char>(0xA0 + zone), static_cast<char>(0xA0 + position), 0, 2};
        const auto place =
            static_cast<std::size_t>((zone - 1) * lookup::kZonesPerSet + position - 1);
        const unsigned size = table.size[place];
        if (size == 0 || size > 3) continue;  // the rare form, by the careful way
        std::memcpy(utf8Cells[cell].data(), table.utf8[place].data(), size);
        utf8Cells[cell][3] = static_cast<char>(size);
      }
    }
  }
};

constexpr std::size_t kQuickSize = 64 << 10;  // TakeQuickly's output buffer

// Four bytes as one number, the first in the lowest byte, whatever the machine's byte order.
std::uint32_t LoadFour(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Whether each byte of `x` is an ASCII digit: its high half 3, and still 3 with 6 added.
bool FourDigits(std::uint32_t x) {
  return (x & 0xF0F0F0F0u) == 0x30303030u && ((x + 0x06060606u) & 0xF0F0F0F0u) == 0x30303030u;
}

// The four digits of `x` (FourDigits) as zone * 100 + position: each pair of digits becomes
// one byte in two steps, the tens times ten plus the ones.
std::size_t QuweiCell(std::uint32_t x) {
  const std::uint32_t digits = x - 0x30303030u;
  const std::uint32_t pairs = digits * 10 + (digits >> 8);
  return (pairs & 0xFF) * 100 + (pairs >> 16 & 0xFF);
}

}  // namespace

CodeDecoder::CodeDecoder(GbkSink& sink, CodeForm form, bool gbkInput)
    : sink_(sink), form_(form), gbkInput_(gbkInput) {
  if (form != CodeForm::kQuwei && form != CodeForm::kGuobiao && form != CodeForm::kNeima) return;
  static const QuickTables tables;
  kinds_ = (gbkInput ? tables.gbkKinds : tables.utf8Kinds).data();
  cells_ = (gbkInput ? tables.gbkCells : tables.utf8Cells).data();
  quick_.reset(new char[kQuickSize]);
}

void CodeDecoder::AppendCharacter(std::string_view gbk) {
  if (gbkInput_) {
    out_.append(gbk);
    return;
  }
  const Gb2312Utf8& table = Gb2312Utf8::Get();
  const std::size_t place = (static_cast<unsigned char>(gbk[0]) - 0xA1) * lookup::kZonesPerSet +
                            (static_cast<unsigned char>(gbk[1]) - 0xA1);
  out_.append(table.utf8[place].data(), table.size[place]);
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
  if (!quick_) return at;
  const bool decimal = form_ == CodeForm::kQuwei;
  const unsigned char* const kinds = kinds_;
  const QuickCell* const cells = cells_;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // The characters go to quick_, and from there after what the careful way has put in out_. A
  // step writes at most 5 bytes (a cell's 4, then a line feed) past where it checked for room.
  char* const begin = quick_.get();
  char* const full = begin + kQuickSize - 8;
  char* out = begin;
  const auto spill = [&] {
    if (out == begin) return;
    if (!out_.empty()) {
      Send(out_);
      out_.clear();
    }
    Send({begin, static_cast<std::size_t>(out - begin)});
    out = begin;
  };
  std::uint64_t line = line_;
  bool lineHasBytes = lineHasBytes_;
  while (at < n) {
    if (out >= full) spill();
    if (decimal) {
      // The usual form, four ASCII digits and a separator, a code to a step.
      while (at + 5 <= n && out < full) {
        const std::uint32_t x = LoadFour(p + at);
        const unsigned after = p[at + 4];
        if (!FourDigits(x) || kinds[after] > kLineFeed) break;
        const QuickCell& cell = cells[QuweiCell(x)];
        if (cell[3] == 0) goto stop;  // told by the careful way, with its place
        std::memcpy(out, cell.data(), 4);
        out += cell[3];
        at += 5;
        if (after == '\n') {
          *out++ = '\n';
          ++line;
          lineHasBytes = false;
        } else {
          lineHasBytes = true;
        }
      }
      if (at >= n || out >= full) continue;
    }
    const unsigned kind = kinds[p[at]];
    if (kind == kLineFeed) {
      *out++ = '\n';
      ++line;
      lineHasBytes = false;
      ++at;
      continue;
    }
    if (kind == kEnds || kind == kTrails) {
      lineHasBytes = true;
      ++at;
      continue;
    }
    if (kind == kCareful) {
      // A character that is no full-width digit only separates, as TakeByte finds: two bytes in
      // code page 936, a lead and its second byte; three in UTF-8, EF and two later bytes.
      const std::size_t size = gbkInput_ ? 2 : 3;
      if (at + size > n) break;
      const unsigned second = p[at + 1];
      if (gbkInput_) {
        if (!IsGbkTrail(static_cast<unsigned char>(second)) ||
            (p[at] == kGbkFullWidth && second >= kGbkFullWidthZero &&
             second <= kGbkFullWidthZero + 9)) {
          break;
        }
      } else {
        const unsigned third = p[at + 2];
        if (kinds[second] != kTrails || kinds[third] != kTrails ||
            (second == kUtf8FullWidth[1] && third >= kUtf8FullWidthZero &&
             third <= kUtf8FullWidthZero + 9)) {
          break;
        }
      }
      lineHasBytes = true;
      at += size;
      continue;
    }
    std::size_t end = at + 1;
    while (end < n && kinds[p[end]] == kJoins) ++end;
    // The token must end here, where it cannot go on (a + joins only a U, which is no code here).
    // Four decimal digits that do were taken above: any other decimal token is for TakeByte.
    if (decimal || end == n || kinds[p[end]] > kLineFeed) break;
    std::string_view token = bytes.substr(at, end - at);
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
    const int zone = static_cast<int>(value >> 8) - offset;
    const int position = static_cast<int>(value & 0xFF) - offset;
    if (zone < 1 || zone > lookup::kZonesPerSet || position < 1 ||
        position > lookup::kZonesPerSet) {
      break;
    }
    const QuickCell& cell = cells[static_cast<std::size_t>(zone * 100 + position)];
    if (cell[3] == 0) break;
    std::memcpy(out, cell.data(), 4);
    out += cell[3];
    lineHasBytes = true;
    at = end;
  }
stop:
  line_ = line;
  lineHasBytes_ = lineHasBytes;
  spill();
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
  Send(out_);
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
  Send(out_);
  return true;
}

void CodeDecoder::Send(std::string_view bytes) {
  if (gbkInput_) {
    sink_.Write(bytes);
  } else {
    sink_.WriteUtf8(bytes);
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
    const int number = ((token_[0] - '0') * 10 + (token_[1] - '0')) * 100 + (token_[2] - '0') * 10 +
                       (token_[3] - '0');  // four ASCII digits
    return CharacterOf(lookup::FromQuwei(number),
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
    if (Telegraph()) {
      out_.append(gbk);  // in the output's encoding already
    } else {
      AppendCharacter(gbk);
    }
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
