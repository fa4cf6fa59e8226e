// Every code of a character, and what people ask of them: the row of codes, the block that a
// name form needs (its 0000 rule and notes), and every reading of a code that an exam question
// gives, with the steps. quwei-cli's modes and the web page both call it, so that both say the
// same. Texts are UTF-8. Depends on the standard library only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/gb18030.h"
#include "lookup/gb2312.h"
#include "lookup/telegraph.h"

namespace quwei::lookup {

struct CharacterCodes {
  char32_t character = 0;
  std::optional<ZonePosition> gb2312;  // a character of GB 2312, zones 1 to 9 and 16 to 87
  Gb18030Bytes gb18030;
  TelegraphCodes mainland;
  TelegraphCodes taiwan;
  int standardListLevel = 0;         // in the 通用规范汉字表: 1 to 3, or 0
  SimplifiedSuggestions simplified;  // for a traditional character outside GB 2312
};

// The character as it is: never converted between traditional and simplified.
CharacterCodes CodesOf(char32_t c);

// The codes as text, as quwei-cli --table writes them; empty for none.
std::string QuweiText(const CharacterCodes& codes);      // "1601"
std::string GuobiaoText(const CharacterCodes& codes);    // "3021"
std::string NeimaText(const CharacterCodes& codes);      // "B0A1"
std::string UnicodeText(const CharacterCodes& codes);    // "U+554A"
std::string Gb18030Text(const CharacterCodes& codes);    // "B0A1": every character has bytes
std::string TelegraphText(const TelegraphCodes& codes);  // "0022", "1057 7775"

// The 区位码 as name forms want it: "0000" for a character outside GB 2312.
std::string FormQuweiText(const CharacterCodes& codes);

// The notes a name form needs for the character, one line each without its line break: not in
// GB 2312 (the form says 0000), in the 通用规范汉字表 but not in GB 2312, a traditional character
// with its simplified character of GB 2312 as a suggestion, two books with different codes.
std::vector<std::string> FormNotes(const CharacterCodes& codes);

// The block of --form for one line (a name): a header row, then a row for each character but
// spaces (字, 区位码 by the form rule, the mainland's and Taiwan's telegraph codes, ---- where a
// book has none), cells separated by tabs, then the notes, each once. Empty for a line with no
// character. Bytes that are not UTF-8 count as U+FFFD.
std::string FormBlock(std::string_view utf8Line);
// Its parts, for a caller that writes a long line as it comes.
std::string FormHeader();
std::string FormRow(const CharacterCodes& codes);

// Every reading of the codes and characters of a line, for --explain. A code as an exam question
// writes it (2083, B4F3, 0x3473, B4F3H, in full-width digits and letters too) gives what it is
// as a 区位码, a 国标码, a 机内码 and a telegraph code of each book, with the steps, and why it
// is none of the forms it does not fit; a character gives its codes with the steps the other
// way. Spaces and punctuation (, ; 、，；。) separate them.
struct Explanation {
  std::string text;
  // A token that is no code, or a code that means nothing in any form: "the token" and why,
  // in English ("12345 is not a code of four digits or hex digits").
  std::vector<std::string> problems;
};
Explanation Explain(std::string_view utf8Line);

}  // namespace quwei::lookup
