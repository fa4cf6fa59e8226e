/*
 * Maps a character to its codes in several sets, maps codes back to characters, and words both as
 * Chinese text for a name form or an explanation. CodesOf gathers the codes of one character, and
 * the text functions and the form functions format that one result. Input lines pass first through
 * CodePoints, so the later steps see whole code points and not bytes. Explain then cuts the line
 * into characters, which are explained by their codes, and runs of letters and digits, which are
 * tried as five kinds of code. The way back from a code rests on a table that is built once from
 * the forward mapping, so the two directions agree.
 */
#include "lookup/character_codes.h"
#include "encoding/rules/utf16.h"

#include <algorithm>
#include <cstdint>

namespace quwei::lookup {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr char32_t kReplacement = 0xFFFD;

// Appends one code point as one to four bytes. It checks neither for surrogates nor for values
// above 0x10FFFF, so the caller passes a real character. For 0x554A the third branch gives E5, 95,
// 8A.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Utf8(char32_t c) {
  std::string out;
  AppendUtf8(out, c);
  return out;
}

// The code points of UTF-8 text; a byte that starts no valid sequence is U+FFFD.
std::u32string CodePoints(std::string_view utf8) {
  std::u32string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    // C0 and C1 could only start overlong forms of ASCII, and F5 and above would pass 0x10FFFF, so
    // they count as no lead byte, just like a stray continuation byte.
    int length = b < 0x80                 ? 1
                 : b >= 0xC2 && b <= 0xDF ? 2
                 : b >= 0xE0 && b <= 0xEF ? 3
                 : b >= 0xF0 && b <= 0xF4 ? 4
                                          : 0;
    char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    // The whole sequence must fit in the text before the loop reads its continuation bytes;
    // without this a line cut inside a character would be read past its end.
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= n;
    for (int k = 1; valid && k < length; ++k) {
      const unsigned char t = p[i + static_cast<std::size_t>(k)];
      valid = (t & 0xC0) == 0x80;
      c = c << 6 | (t & 0x3F);
    }
    // The lead byte alone does not exclude overlong three- and four-byte forms, surrogates or
    // values above 0x10FFFF, so the decoded value is tested too.
    valid = valid && !(length == 3 && (c < 0x800 || encoding::IsSurrogate(c))) &&
            !(length == 4 && (c < 0x10000 || c > 0x10FFFF));
    out.push_back(valid ? c : kReplacement);
    // After a bad byte the scan moves on by one byte only, so a valid character right behind it is
    // still found. E5 95 at the end of a line thus gives two U+FFFD.
    i += valid ? static_cast<std::size_t>(length) : 1;
  }
  return out;
}

// Uses the low eight bits only, so callers pass a two-byte code whole to get its second byte:
// 0x3021 gives "21".
std::string Hex2(unsigned value) {
  return {kHex[value >> 4 & 0xF], kHex[value & 0xF]};
}

// Needs a value from 0 to 99; a larger one would give a first character that is no digit.
std::string Decimal2(int value) {
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// Keeps leading zeros for values from 0 to 9999: 22 is split into 0 and 22 and gives "0022".
std::string Code4(int value) {
  return Decimal2(value / 100) + Decimal2(value % 100);
}

bool IsSpace(char32_t c) {
  // The last two are the ideographic space and the byte order mark, so a mark at the start of a
  // line gets no form row and no explanation.
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == 0x3000 ||
         c == 0xFEFF;
}

// What separates the codes of an exam question: spaces and the punctuation written between them.
bool IsSeparator(char32_t c) {
  if (IsSpace(c)) return true;
  if (c < 0x80) {
    // Control characters separate too, as does a hyphen: "20-83" is two tokens. Outside ASCII only
    // the marks listed below separate; other punctuation is explained as a character.
    return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
  }
  return c == U'、' || c == U'，' || c == U'；' || c == U'。' || c == U'：';
}

// A full-width ASCII letter or digit as itself.
char32_t Narrow(char32_t c) {
  // The range also takes in the full-width punctuation between the digits and the letters, so
  // callers test the result with IsAsciiLetterOrDigit before they use it. 0xFF10 less 0xFEE0 is
  // 0x30, the digit 0.
  return c >= 0xFF10 && c <= 0xFF5A ? c - 0xFEE0 : c;
}

bool IsAsciiLetterOrDigit(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

CharacterCodes CodesOf(char32_t c) {
  CharacterCodes codes;
  codes.character = c;
  codes.gb18030 = Gb18030Of(c);
  // GB 2312 membership is worked out from the two-byte GB 18030 code. Such a code can also lie
  // outside the GB 2312 grid or on a place without a character, so both tests must pass before
  // gb2312 is set.
  if (codes.gb18030.size == 2) {
    const std::optional<ZonePosition> code =
        FromGbkPair(codes.gb18030.bytes[0], codes.gb18030.bytes[1]);
    if (code && HoldsCharacter(*code)) codes.gb2312 = code;
  }
  codes.mainland = TelegraphCodesOf(c, TelegraphBook::kMainland);
  codes.taiwan = TelegraphCodesOf(c, TelegraphBook::kTaiwan);
  codes.standardListLevel = StandardListLevel(c);
  codes.simplified = SimplifiedSuggestionsOf(c);
  return codes;
}

std::string QuweiText(const CharacterCodes& codes) {
  return codes.gb2312 ? Code4(QuweiNumber(*codes.gb2312)) : std::string();
}

std::string GuobiaoText(const CharacterCodes& codes) {
  if (!codes.gb2312) return {};
  const unsigned g = GuobiaoCode(*codes.gb2312);
  // The first byte is shifted down and the second is cut out by Hex2: 0x3021 gives "30" and "21".
  return Hex2(g >> 8) + Hex2(g);
}

std::string NeimaText(const CharacterCodes& codes) {
  if (!codes.gb2312) return {};
  const unsigned n = NeimaCode(*codes.gb2312);
  return Hex2(n >> 8) + Hex2(n);
}

std::string UnicodeText(const CharacterCodes& codes) {
  std::string out = "U+";
  const auto c = static_cast<unsigned>(codes.character);
  // At least four digits, and more only when the value needs them: 0x554A gives U+554A, 0x20000
  // gives U+20000.
  const int digits = c > 0xFFFFF ? 6 : c > 0xFFFF ? 5 : 4;
  for (int i = digits - 1; i >= 0; --i) out.push_back(kHex[c >> (4 * i) & 0xF]);
  return out;
}

std::string Gb18030Text(const CharacterCodes& codes) {
  std::string out;
  for (int i = 0; i < codes.gb18030.size; ++i) {
    out += Hex2(codes.gb18030.bytes[static_cast<std::size_t>(i)]);
  }
  return out;
}

std::string TelegraphText(const TelegraphCodes& codes) {
  std::string out;
  for (int i = 0; i < codes.count; ++i) {
    if (i > 0) out.push_back(' ');
    out += Code4(codes.code[static_cast<std::size_t>(i)]);
  }
  return out;
}

std::string FormQuweiText(const CharacterCodes& codes) {
  return codes.gb2312 ? QuweiText(codes) : "0000";
}

namespace {

const char* LevelName(int level) {
  // Every level other than 1 and 2 is named as the third, so the caller first makes sure that the
  // level is above 0.
  return level == 1 ? "一级字" : level == 2 ? "二级字" : "三级字";
}

std::string SuggestionText(const SimplifiedSuggestions& s) {
  std::string out;
  for (int i = 0; i < s.count; ++i) {
    const char32_t c = s.character[static_cast<std::size_t>(i)];
    if (i > 0) out += "、";
    // Looks up each suggested character afresh, to show its 区位码 beside it.
    out += Utf8(c) + "（" + QuweiText(CodesOf(c)) + "）";
  }
  return out;
}

std::string FormCell(const TelegraphCodes& codes) {
  return codes.count == 0 ? "----" : TelegraphText(codes);
}

}  // namespace

std::vector<std::string> FormNotes(const CharacterCodes& codes) {
  std::vector<std::string> notes;
  const std::string c = Utf8(codes.character);
  if (!codes.gb2312) {
    // ExplainCharacter recognises this note by the "0000" in it and leaves it out; a change of the
    // wording here has to keep that in step.
    notes.push_back("注：" + c + " 不在 GB 2312 中，表上的区位码按规定填 0000。");
    if (codes.standardListLevel > 0) {
      notes.push_back("注：" + c + " 在《通用规范汉字表》中（" +
                      LevelName(codes.standardListLevel) + "），但不在 GB 2312 中。");
    }
    if (codes.simplified.count > 0) {
      notes.push_back("注：" + c + " 是繁体字，GB 2312 中的简体字是 " +
                      SuggestionText(codes.simplified) + "；仅供参考，这里没有替换。");
    }
  }
  // A character that only one book holds gets no note: a missing code is not a different one.
  if (codes.mainland.count > 0 && codes.taiwan.count > 0 && codes.mainland != codes.taiwan) {
    notes.push_back("注：" + c + " 的大陆电码 " + TelegraphText(codes.mainland) + " 与台湾电码 " +
                    TelegraphText(codes.taiwan) + " 不同。");
  }
  return notes;
}

std::string FormHeader() {
  return "字\t区位码\t大陆\t台湾\n";
}

std::string FormRow(const CharacterCodes& codes) {
  return Utf8(codes.character) + "\t" + FormQuweiText(codes) + "\t" + FormCell(codes.mainland) +
         "\t" + FormCell(codes.taiwan) + "\n";
}

std::string FormBlock(std::string_view utf8Line) {
  std::string rows;
  std::vector<std::string> notes;
  std::u32string noted;
  for (const char32_t c : CodePoints(utf8Line)) {
    if (IsSpace(c)) continue;
    const CharacterCodes codes = CodesOf(c);
    rows += FormRow(codes);
    // A repeated character gets a row each time, but its notes only once. The search is linear in
    // the number of distinct characters so far.
    if (noted.find(c) != std::u32string::npos) continue;
    noted.push_back(c);
    for (std::string& note : FormNotes(codes)) notes.push_back(std::move(note));
  }
  // A line of spaces alone gives an empty block, not a lone header.
  if (rows.empty()) return {};
  std::string out = FormHeader() + rows;
  for (const std::string& note : notes) out += note + "\n";
  return out;
}

namespace {

std::optional<char32_t> CharacterOfGb2312(ZonePosition code) {
  if (!HoldsCharacter(code)) return std::nullopt;
  // GB 18030's two-byte codes hold GB 2312's grid at its 机内码: the inverse of Gb18030Of there.
  static const std::vector<char32_t> grid = [] {
    std::vector<char32_t> g(94 * 94, 0);
    for (char32_t c = 0x80; c < 0x10000; ++c) {
      if (encoding::IsSurrogate(c)) continue;
      const Gb18030Bytes b = Gb18030Of(c);
      // Both bytes must be A1 or above to lie in the 94 by 94 grid; lower ones would give a wrong
      // or negative index.
      if (b.size != 2 || b.bytes[0] < 0xA1 || b.bytes[1] < 0xA1) continue;
      // Row by row, both counted from 0: B0A1 goes to 15 * 94 + 0 = 1410, the same index that zone
      // 16, position 1 gives in the lookup below.
      g[static_cast<std::size_t>((b.bytes[0] - 0xA1) * 94 + (b.bytes[1] - 0xA1))] = c;
    }
    return g;
  }();
  const char32_t c = grid[static_cast<std::size_t>((code.zone - 1) * 94 + (code.position - 1))];
  // 0 marks a cell that no character was mapped to.
  if (c == 0) return std::nullopt;
  return c;
}

// "第 20 区第 83 位（2083）→ 大", or why the place holds nothing.
std::string PlaceText(ZonePosition code) {
  std::string out = "区位码 " + Code4(QuweiNumber(code));
  if (const std::optional<char32_t> c = CharacterOfGb2312(code)) {
    return out + " → " + Utf8(*c);
  }
  return out + "，GB 2312 在这里没有字";
}

struct ReadCode {
  std::string shown;  // as written
  std::string body;   // its four digits, upper case, without 0x or H
  // Set by a 0x in front or an H behind.
  bool hexMarked = false;
  // False for a marked code even if it has digits only: 0x3473 is read as bytes, but not as a 区位码
  // or a telegraph code.
  bool decimal = false;
};

// One reading: the text after "作X：", and whether it gives a character.
struct Reading {
  std::string text;
  bool character = false;
};

Reading AsQuwei(const ReadCode& code) {
  if (!code.decimal) {
    return {code.hexMarked ? "不是：写成了十六进制，区位码是四个十进制数字"
                           : "不是：区位码是四个十进制数字"};
  }
  // The body is four decimal digits here, so std::stoi cannot fail: 2083 gives zone 20 and
  // position 83.
  const int zone = std::stoi(code.body.substr(0, 2));
  const int position = std::stoi(code.body.substr(2, 2));
  // Two digits can also be 00 or 95 to 99, which are outside the grid and must not reach the table
  // lookup.
  if (zone < 1 || zone > 94 || position < 1 || position > 94) {
    return {"不是：区和位都在 01 到 94 之间，这里是 " + code.body.substr(0, 2) + " 和 " +
            code.body.substr(2, 2)};
  }
  const ZonePosition place{zone, position};
  const std::optional<char32_t> c = CharacterOfGb2312(place);
  std::string text = "第 " + std::to_string(zone) + " 区第 " + std::to_string(position) + " 位 → ";
  if (!c) return {text + "GB 2312 在这里没有字"};
  return {text + Utf8(*c), true};
}

// 国标码 (offset 0x20, bytes 21 to 7E) or 机内码 (offset 0xA0 in two steps, bytes A1 to FE).
Reading AsBytes(const ReadCode& code, bool neima) {
  // ReadToken let through four hex digits only, so the value fits in 16 bits and high is a single
  // byte.
  const unsigned value = static_cast<unsigned>(std::stoul(code.body, nullptr, 16));
  const unsigned high = value >> 8, low = value & 0xFF;
  const unsigned first = neima ? 0xA1 : 0x21, last = neima ? 0xFE : 0x7E;
  const auto outside = [&](unsigned b) { return b < first || b > last; };
  if (outside(high) || outside(low)) {
    std::string why = neima ? "不是：机内码的两个字节都在 A1H 到 FEH 之间，"
                            : "不是：国标码的两个字节都在 21H 到 7EH 之间，";
    // Each byte that is out, with the bound it passes; one clause when both pass the same.
    const auto side = [&](unsigned b) {
      // The text starts with a space for use after "H"; the joint clause cuts that space off with
      // substr(1).
      return b < first ? " 小于 " + Hex2(first) + "H" : " 大于 " + Hex2(last) + "H";
    };
    // 2083 read as 机内码 comes here: 20H and 83H are both below A1H, so they share one clause.
    if (outside(high) && outside(low) && side(high) == side(low)) {
      why += Hex2(high) + "H、" + Hex2(low) + "H 都" + side(high).substr(1);
    } else {
      std::string clauses;
      // 2083 read as 国标码 comes here: 20H is below 21H and 83H above 7EH, so each byte gets its own
      // clause.
      for (const unsigned b : {high, low}) {
        if (!outside(b)) continue;
        if (!clauses.empty()) clauses += "，";
        clauses += Hex2(b) + "H" + side(b);
      }
      why += clauses;
    }
    return {why};
  }
  std::string steps;
  unsigned g_high = high, g_low = low;
  if (neima) {
    // Takes the 机内码 back to the 国标码, so that the last step is the same for both forms: B4F3
    // becomes 3473.
    g_high = high - 0x80;
    g_low = low - 0x80;
    steps = Hex2(high) + "H − 80H = " + Hex2(g_high) + "H，" + Hex2(low) +
            "H − 80H = " + Hex2(g_low) + "H → 国标码 " + Hex2(g_high) + Hex2(g_low) + "H；";
  }
  // The range check above leaves 21H to 7EH, so both numbers are from 1 to 94. 3473 gives 14H and
  // 53H, which is zone 20, position 83.
  const int zone = static_cast<int>(g_high) - 0x20, position = static_cast<int>(g_low) - 0x20;
  steps += Hex2(g_high) + "H − 20H = " + Hex2(static_cast<unsigned>(zone)) +
           "H = " + std::to_string(zone) + " 区，" + Hex2(g_low) +
           "H − 20H = " + Hex2(static_cast<unsigned>(position)) +
           "H = " + std::to_string(position) + " 位 → ";
  const ZonePosition place{zone, position};
  return {steps + PlaceText(place), CharacterOfGb2312(place).has_value()};
}

Reading AsTelegraph(const ReadCode& code, TelegraphBook book) {
  const char* name = book == TelegraphBook::kMainland ? "大陆" : "台湾";
  if (!code.decimal) {
    return {code.hexMarked ? "不是：写成了十六进制，电码是四个十进制数字"
                           : "不是：电码是四个十进制数字"};
  }
  // The lookup takes a number, so 0022 is asked for as 22; the text shows the four digits as
  // written.
  if (const std::optional<char32_t> c = CharacterOfTelegraphCode(std::stoi(code.body), book)) {
    return {code.body + " → " + Utf8(*c), true};
  }
  return {std::string(name) + "的电码本里没有 " + code.body};
}

void ExplainCode(const ReadCode& code, Explanation& out) {
  out.text += code.shown + "\n";
  const Reading readings[] = {
      AsQuwei(code),
      AsBytes(code, /*neima=*/false),
      AsBytes(code, /*neima=*/true),
      AsTelegraph(code, TelegraphBook::kMainland),
      AsTelegraph(code, TelegraphBook::kTaiwan),
  };
  // In the order of the readings above, as both arrays are walked with one index; a new reading
  // needs its name at the same place.
  const char* names[] = {"区位码", "国标码", "机内码", "大陆电码", "台湾电码"};
  bool any = false;
  for (std::size_t i = 0; i < std::size(readings); ++i) {
    out.text += std::string("  作") + names[i] + "：" + readings[i].text + "\n";
    any = any || readings[i].character;
  }
  // One reading that gives a character is enough; the others may fail without a problem being
  // reported.
  if (!any) out.problems.push_back(code.shown + " is no character in any form");
}

void ExplainCharacter(char32_t c, Explanation& out) {
  const CharacterCodes codes = CodesOf(c);
  out.text += Utf8(c) + "（" + UnicodeText(codes) + "）\n";
  if (codes.gb2312) {
    const ZonePosition p = *codes.gb2312;
    // Each form is the one before plus an offset in both bytes. For zone 16, position 1: 10H and
    // 01H plus 20H give 3021, and plus 80H give B0A1.
    const unsigned g = GuobiaoCode(p), n = NeimaCode(p);
    const unsigned zh = static_cast<unsigned>(p.zone), ph = static_cast<unsigned>(p.position);
    out.text += "  区位码：第 " + std::to_string(p.zone) + " 区第 " + std::to_string(p.position) +
                " 位 → " + QuweiText(codes) + "\n";
    out.text += "  国标码：" + std::to_string(p.zone) + " = " + Hex2(zh) + "H，" +
                std::to_string(p.position) + " = " + Hex2(ph) + "H；" + Hex2(zh) +
                "H + 20H = " + Hex2(g >> 8) + "H，" + Hex2(ph) + "H + 20H = " + Hex2(g) + "H → " +
                GuobiaoText(codes) + "\n";
    out.text += "  机内码：" + Hex2(g >> 8) + "H + 80H = " + Hex2(n >> 8) + "H，" + Hex2(g) +
                "H + 80H = " + Hex2(n) + "H → " + NeimaText(codes) + "\n";
  } else {
    out.text += "  区位码：不在 GB 2312 中，没有区位码（表上按规定填 0000）\n";
    out.text += "  国标码：没有（不在 GB 2312 中）\n";
    out.text += "  机内码：没有（不在 GB 2312 中）\n";
  }
  out.text += "  GB 18030：" + Gb18030Text(codes) + "\n";
  out.text +=
      "  大陆电码：" +
      (codes.mainland.count ? TelegraphText(codes.mainland) : std::string("大陆的电码本里没有")) +
      "\n";
  out.text +=
      "  台湾电码：" +
      (codes.taiwan.count ? TelegraphText(codes.taiwan) : std::string("台湾的电码本里没有")) + "\n";
  for (const std::string& note : FormNotes(codes)) {
    // The 区位码 line above already tells of the 0000 rule, so the note that repeats it is dropped;
    // it is found by its text.
    if (note.find("0000") == std::string::npos) out.text += "  " + note + "\n";
  }
}

// The token as written (full-width letters and digits as themselves), or why it is no code.
std::optional<ReadCode> ReadToken(const std::u32string& written, std::string& problem) {
  ReadCode code;
  std::string ascii;
  for (const char32_t c : written) {
    AppendUtf8(code.shown, c);
    // Explain passes only characters that narrow to ASCII letters or digits, so the cast to char
    // loses nothing.
    ascii.push_back(static_cast<char>(Narrow(c)));
  }
  std::string body = ascii;
  // One mark is taken off, not both: 0x3473H leaves 3473H, which is then refused. The size test
  // keeps a bare "0x" from becoming an empty body.
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    body.erase(0, 2);
    code.hexMarked = true;
  } else if (body.size() > 1 && (body.back() == 'H' || body.back() == 'h')) {
    // H is no hex digit, so this never removes a digit of the code.
    body.pop_back();
    code.hexMarked = true;
  }
  const bool hex = std::all_of(body.begin(), body.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  });
  if (!hex || body.size() != 4) {
    problem = code.shown + " is not a code of four digits or hex digits";
    return std::nullopt;
  }
  // Digits and capitals sort before 'a' in ASCII and stay as they are.
  for (char& c : body) c = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
  code.body = body;
  code.decimal = !code.hexMarked &&
                 std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; });
  return code;
}

}  // namespace

Explanation Explain(std::string_view utf8Line) {
  Explanation out;
  const std::u32string text = CodePoints(utf8Line);
  bool first = true;
  // Called before each block, so that an empty line stands between blocks but not before the
  // first.
  const auto begin = [&] {
    if (!first) out.text += "\n";
    first = false;
  };
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = text[i];
    if (IsSeparator(c)) {
      ++i;
      continue;
    }
    // Whatever is neither a separator nor a letter or digit is explained by itself, including the
    // U+FFFD that stands for a bad byte.
    if (!IsAsciiLetterOrDigit(Narrow(c))) {
      begin();
      ExplainCharacter(c, out);
      ++i;
      continue;
    }
    // Takes the longest run of letters and digits as one token, so 12345 is refused whole and not
    // read as 1234 and 5. The run holds at least the character at i, so the loop moves forward.
    std::size_t end = i;
    while (end < text.size() && IsAsciiLetterOrDigit(Narrow(text[end]))) ++end;
    begin();
    std::string problem;
    if (const std::optional<ReadCode> code = ReadToken(text.substr(i, end - i), problem)) {
      ExplainCode(*code, out);
    } else {
      std::string shown;
      // Shows the token as it was typed, full-width characters included, since ReadToken returns
      // no text for a token it refuses.
      for (std::size_t k = i; k < end; ++k) AppendUtf8(shown, text[k]);
      out.text += shown + "\n  不是四位的代码（十进制数字或十六进制数字，可带 0x 或 H）\n";
      out.problems.push_back(problem);
    }
    i = end;
  }
  return out;
}

}  // namespace quwei::lookup
