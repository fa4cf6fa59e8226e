// --table: one row of codes for every character of the input.
#include "cli/code_table.h"

#include <array>
#include <cstring>
#include <vector>

#include "cli/gb2312_utf8.h"
#include "encoding/codepage.h"
#include "encoding/rules/gbk.h"
#include "encoding/rules/utf8.h"
#include "lookup/gb18030.h"
#include "lookup/gb2312.h"
#include "lookup/telegraph.h"

namespace quwei::cli {

// One character of the input: its bytes as they came (UTF-8, or code page 936 with --gbk), its
// code point (none for a code page 936 pair that is no character) and its code page 936 form.
struct CodeTable::Character {
  std::string_view bytes;
  std::optional<char32_t> codePoint;
  std::string_view gbk;
};

namespace {

constexpr char kHeader[] =
    "character\tquwei\tguobiao\tneima\tunicode\tgb18030\ttelegraph\ttelegraph_tw\n";
constexpr std::size_t kMaxRow = 224;  // a JSON row of a character escaped as \u0000 and all codes
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";
constexpr std::size_t kCellsSize = 16;  // "\t" 4 "\t" 4 " " 4 "\n": TelegraphCells

char* Put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

char* PutHex(char* at, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; --i) *at++ = kHex[value >> (4 * i) & 0xF];
  return at;
}

char* PutDecimal2(char* at, int value) {
  *at++ = static_cast<char>('0' + value / 10);
  *at++ = static_cast<char>('0' + value % 10);
  return at;
}

// The character in a tab-separated row: a tab, a CR and the backslash are escaped as \t, \r and
// \\, so that a row stays one row of eight fields.
char* PutTabsCharacter(char* at, std::string_view bytes) {
  if (bytes.size() == 1) {
    switch (bytes[0]) {
      case '\t':
        return Put(at, "\\t");
      case '\r':
        return Put(at, "\\r");
      case '\\':
        return Put(at, "\\\\");
      default:
        break;
    }
  }
  return Put(at, bytes);
}

char* PutJsonCharacter(char* at, std::string_view bytes) {
  *at++ = '"';
  if (bytes.size() == 1) {
    const auto c = static_cast<unsigned char>(bytes[0]);
    if (c == '"' || c == '\\') {
      *at++ = '\\';
    } else if (c < 0x20) {
      at = Put(at, "\\u00");
      *at++ = kLowerHex[c >> 4];
      *at++ = kLowerHex[c & 0xF];
      *at++ = '"';
      return at;
    }
  }
  at = Put(at, bytes);
  *at++ = '"';
  return at;
}

// The code point as U+ and at least four hex digits.
char* PutCodePoint(char* at, char32_t c) {
  at = Put(at, "U+");
  const int digits = c > 0xFFFFF ? 6 : c > 0xFFFF ? 5 : 4;
  return PutHex(at, static_cast<unsigned>(c), digits);
}

char* PutGb18030(char* at, const lookup::Gb18030Bytes& gb) {
  for (int i = 0; i < gb.size; ++i) at = PutHex(at, gb.bytes[static_cast<std::size_t>(i)], 2);
  return at;
}

// A book's codes, four digits each, a space between two.
char* PutTelegraph(char* at, const lookup::TelegraphCodes& codes) {
  for (int i = 0; i < codes.count; ++i) {
    if (i > 0) *at++ = ' ';
    const int code = codes.code[static_cast<std::size_t>(i)];
    at = PutDecimal2(PutDecimal2(at, code / 100), code % 100);
  }
  return at;
}

char* PutJsonTelegraph(char* at, const char* name, const lookup::TelegraphCodes& codes) {
  at = Put(at, name);
  if (codes.count == 0) return Put(at, "null");
  *at++ = '"';
  at = PutTelegraph(at, codes);
  *at++ = '"';
  return at;
}

// The code of GB 2312 that a code page 936 form is, if any.
std::optional<lookup::ZonePosition> Gb2312Code(std::string_view gbk) {
  if (gbk.size() != 2) return std::nullopt;
  const std::optional<lookup::ZonePosition> code =
      lookup::FromGbkPair(static_cast<unsigned char>(gbk[0]), static_cast<unsigned char>(gbk[1]));
  if (!code || !lookup::HoldsCharacter(*code)) return std::nullopt;
  return code;
}

}  // namespace

CodeTable::CodeTable(Output& output, TableFormat format, bool gbkInput)
    : output_(output), format_(format), gbkInput_(gbkInput) {
  if (format_ == TableFormat::kTabs) {
    output_.Write(kHeader);
    cells_ = std::make_unique<TelegraphCells>();
  }
}

void CodeTable::BeginSource(const Place& start) {
  at_ = start;
}

Outcome CodeTable::Result() const {
  Outcome outcome;
  for (const Invalid& invalid : dropped_) outcome.messages.push_back(InvalidMessage(invalid));
  if (invalidAt_)
    outcome.messages.push_back(InvalidMessage(*invalidAt_, "UTF-8", invalidLooksLikeGbk_));
  if (!outcome.messages.empty()) outcome.status = 2;
  return outcome;
}

void CodeTable::DropSource() {
  if (invalidAt_) dropped_.push_back({*invalidAt_, invalidLooksLikeGbk_});
  invalidAt_.reset();
  invalidLooksLikeGbk_ = false;
  cut_.Clear();
}

// The end of the tab-separated row of every character of GB 2312, its two telegraph columns and
// the line feed ("\t0759\t\n"), made once: most of a table's rows are these characters.
struct CodeTable::TelegraphCells {
  static constexpr std::size_t kSize = kCellsSize;
  std::array<std::array<char, kSize>, lookup::kZonesPerSet * lookup::kZonesPerSet> text{};
  std::array<unsigned char, lookup::kZonesPerSet * lookup::kZonesPerSet> size{};

  TelegraphCells() {
    // The characters' code points as the conversion that gives the rows theirs gives them.
    ForEachGb2312Character([this](lookup::ZonePosition code, std::string_view, char32_t c) {
      char* out = text[Index(code)].data();
      *out++ = '\t';
      out = PutTelegraph(out, lookup::TelegraphCodesOf(c, lookup::TelegraphBook::kMainland));
      *out++ = '\t';
      out = PutTelegraph(out, lookup::TelegraphCodesOf(c, lookup::TelegraphBook::kTaiwan));
      *out++ = '\n';
      size[Index(code)] = static_cast<unsigned char>(out - text[Index(code)].data());
    });
  }
  static std::size_t Index(lookup::ZonePosition code) {
    return static_cast<std::size_t>((code.zone - 1) * lookup::kZonesPerSet + (code.position - 1));
  }
};

// The rows of UTF-8 input as they are made: a row is the same for every occurrence of its
// character, and most texts hold few characters many times, so each is made once (its code page
// 936 form by a conversion of its own) and copied after that.
constexpr std::size_t kCopyUnit = 32;

struct CodeTable::RowCache {
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  std::vector<std::uint32_t> at = std::vector<std::uint32_t>(0x10000, kNone);  // in `text`
  std::vector<std::uint8_t> size = std::vector<std::uint8_t>(0x10000, 0);
  std::string text;
  std::size_t used = 0;  // of `text`, which ends in kCopyUnit bytes more
};
static_assert(kMaxRow <= 0xFF);

CodeTable::~CodeTable() = default;

void CodeTable::PutCachedRow(char32_t codePoint, std::string_view bytes) {
  if (!rows_) rows_ = std::make_unique<RowCache>();
  RowCache& rows = *rows_;
  if (rows.at[codePoint] == RowCache::kNone) {
    const lookup::GbkText gbk = encoding::GbkFromUtf8(bytes);
    char row[kMaxRow];
    const std::size_t size = static_cast<std::size_t>(PutRowAt(row, {bytes, codePoint, gbk}) - row);
    rows.text.resize(rows.used);
    rows.at[codePoint] = static_cast<std::uint32_t>(rows.used);
    rows.size[codePoint] = static_cast<std::uint8_t>(size);
    rows.text.append(row, size);
    rows.used = rows.text.size();
    rows.text.append(kCopyUnit, '\0');  // so that a row can be copied in copies of a fixed size
  }
  // In copies of a fixed size, which the text has room for past its end: faster than one copy of
  // any size.
  const std::size_t size = rows.size[codePoint];
  char* out = output_.Reserve(kMaxRow + kCopyUnit);
  const char* row = rows.text.data() + rows.at[codePoint];
  for (std::size_t k = 0; k < size; k += kCopyUnit) std::memcpy(out + k, row + k, kCopyUnit);
  output_.Commit(size);
}

void CodeTable::PutRow(const Character& c) {
  char* const start = output_.Reserve(kMaxRow);
  output_.Commit(static_cast<std::size_t>(PutRowAt(start, c) - start));
}

namespace {

// The fields of a row; the codes that the character has not are empty.
struct Row {
  std::string_view bytes;  // the character as it came
  std::optional<char32_t> codePoint;
  std::optional<lookup::ZonePosition> code;
  lookup::Gb18030Bytes gb;
  lookup::TelegraphCodes mainland, taiwan;  // unless `cells` has them
  const char* cells = nullptr;  // the end of a tab-separated row made once (TelegraphCells)
  std::size_t cellsSize = 0;
};

char* PutTabsRow(char* at, const Row& row) {
  at = PutTabsCharacter(at, row.bytes);
  *at++ = '\t';
  if (const std::optional<lookup::ZonePosition>& code = row.code) {
    at = PutDecimal2(PutDecimal2(at, code->zone), code->position);
    *at++ = '\t';
    at = PutHex(at, lookup::GuobiaoCode(*code), 4);
    *at++ = '\t';
    at = PutHex(at, lookup::NeimaCode(*code), 4);
    *at++ = '\t';
  } else {
    at = Put(at, "\t\t\t");
  }
  if (row.codePoint) at = PutCodePoint(at, *row.codePoint);
  *at++ = '\t';
  at = PutGb18030(at, row.gb);
  if (row.cells) {
    std::memcpy(at, row.cells, kCellsSize);
    return at + row.cellsSize;
  }
  *at++ = '\t';
  at = PutTelegraph(at, row.mainland);
  *at++ = '\t';
  at = PutTelegraph(at, row.taiwan);
  *at++ = '\n';
  return at;
}

char* PutJsonRow(char* at, const Row& row) {
  at = Put(at, "{\"character\":");
  at = PutJsonCharacter(at, row.bytes);
  if (const std::optional<lookup::ZonePosition>& code = row.code) {
    at = Put(at, ",\"quwei\":\"");
    at = PutDecimal2(PutDecimal2(at, code->zone), code->position);
    at = Put(at, "\",\"guobiao\":\"");
    at = PutHex(at, lookup::GuobiaoCode(*code), 4);
    at = Put(at, "\",\"neima\":\"");
    at = PutHex(at, lookup::NeimaCode(*code), 4);
    at = Put(at, "\",\"unicode\":\"");
  } else {
    at = Put(at, ",\"quwei\":null,\"guobiao\":null,\"neima\":null,\"unicode\":");
    at = Put(at, row.codePoint ? "\"" : "null");
  }
  if (row.codePoint) {
    at = PutCodePoint(at, *row.codePoint);
    *at++ = '"';
  }
  if (row.gb.size > 0) {
    at = PutGb18030(Put(at, ",\"gb18030\":\""), row.gb);
    *at++ = '"';
  } else {
    at = Put(at, ",\"gb18030\":null");
  }
  at = PutJsonTelegraph(at, ",\"telegraph\":", row.mainland);
  at = PutJsonTelegraph(at, ",\"telegraph_tw\":", row.taiwan);
  return Put(at, "}\n");
}

}  // namespace

char* CodeTable::PutRowAt(char* at, const Character& c) {
  Row row;
  row.bytes = c.bytes;
  row.codePoint = c.codePoint;
  row.code = c.codePoint ? Gb2312Code(c.gbk) : std::nullopt;
  if (c.codePoint && !row.code) row.gb = lookup::Gb18030Of(*c.codePoint);
  if (row.code && cells_) {
    const std::size_t k = TelegraphCells::Index(*row.code);
    row.cells = cells_->text[k].data();
    row.cellsSize = cells_->size[k];
  } else if (c.codePoint) {
    // A traditional character is looked up as itself, never as its simplified form.
    row.mainland = lookup::TelegraphCodesOf(*c.codePoint, lookup::TelegraphBook::kMainland);
    row.taiwan = lookup::TelegraphCodesOf(*c.codePoint, lookup::TelegraphBook::kTaiwan);
  }
  return format_ == TableFormat::kTabs ? PutTabsRow(at, row) : PutJsonRow(at, row);
}

// Line breaks, LF and CR LF, give no row; a CR that no LF follows is a character of its own.
void CodeTable::Emit(const Character& c) {
  const bool lineFeed = c.bytes.size() == 1 && c.bytes[0] == '\n';
  if (crPending_) {
    crPending_ = false;
    if (lineFeed) return;
    PutRow({"\r", U'\r', "\r"});
  }
  if (lineFeed) return;
  if (c.bytes.size() == 1 && c.bytes[0] == '\r') {
    crPending_ = true;
    return;
  }
  PutRow(c);
}

bool CodeTable::Take(std::string_view bytes) {
  if (invalidAt_) return false;
  const Place place = at_;
  at_.offset += bytes.size();
  if (gbkInput_) {
    TakeGbkPiece(bytes);
    return true;
  }
  return TakeUtf8Piece(bytes, place);
}

void CodeTable::TakeGbkPiece(std::string_view bytes) {
  if (!lead_.empty() && !bytes.empty()) {
    lead_.push_back(bytes.front());
    bytes.remove_prefix(1);
    TakeGbk(lead_);
    lead_.clear();
  }
  // Up to the last whole character: a lead byte at the end waits for its second byte.
  const std::size_t whole = encoding::WholeGbkPrefix(bytes, /*atEnd=*/false);
  TakeGbk(bytes.substr(0, whole));
  lead_.assign(bytes.substr(whole));
}

bool CodeTable::TakeUtf8Piece(std::string_view piece, const Place& place) {
  std::string_view bytes = piece;
  if (!cut_.Complete(bytes, [this](std::string_view whole) { TakeUtf8(whole); })) {
    invalidAt_ = cut_.At();
    invalidLooksLikeGbk_ = LooksLikeGbk(cut_.Bytes());
    return false;
  }
  const std::size_t valid = TakeUtf8(bytes);
  if (valid < bytes.size()) {
    const Place restAt = {place.source, place.offset + (piece.size() - bytes.size()) + valid};
    if (!cut_.Keep(bytes.substr(valid), restAt)) {
      invalidAt_ = restAt;
      invalidLooksLikeGbk_ = LooksLikeGbk(bytes.substr(valid));
      return false;
    }
  }
  return true;
}

// UTF-8 up to its first sequence that is not valid or not whole; returns how much that is. CR and
// LF take their course through Emit; every other character of the Basic Multilingual Plane has
// its row from the cache.
std::size_t CodeTable::TakeUtf8(std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  std::size_t at = 0;
  while (at < utf8.size()) {
    char32_t codePoint = 0;
    bool cutShort = false;
    const std::size_t length =
        encoding::ReadUtf8Sequence(p + at, utf8.size() - at, codePoint, cutShort);
    if (length == 0) break;
    const std::string_view bytes = utf8.substr(at, length);
    at += length;
    if (crPending_ || codePoint == U'\n' || codePoint == U'\r' || codePoint >= 0x10000) {
      const lookup::GbkText gbk = encoding::GbkFromUtf8(bytes);
      Emit({bytes, codePoint, gbk});
      continue;
    }
    PutCachedRow(codePoint, bytes);
  }
  return at;
}

// Whole characters of code page 936, converted to UTF-8 as a whole for their code points: one
// character there for each one here, "?" for a pair that code page 936 does not define.
void CodeTable::TakeGbk(std::string_view gbk) {
  const std::size_t room = encoding::kUtf8PerGbkByte * gbk.size();
  if (convertedCapacity_ < room) {
    converted_.reset(new char[room]);
    convertedCapacity_ = room;
  }
  const std::size_t written = encoding::Utf8FromGbkInto(gbk, converted_.get());
  const auto* p = reinterpret_cast<const unsigned char*>(converted_.get());
  std::size_t at = 0, u = 0;
  while (at < gbk.size() && u < written) {
    const auto b = static_cast<unsigned char>(gbk[at]);
    const bool pair = at + 1 < gbk.size() &&
                      encoding::IsConversionPair(b, static_cast<unsigned char>(gbk[at + 1]));
    const std::size_t length = pair ? 2 : 1;
    char32_t codePoint = 0;
    bool cutShort = false;
    u += encoding::ReadUtf8Sequence(p + u, written - u, codePoint, cutShort);
    const std::string_view bytes = gbk.substr(at, length);
    const bool defined = !(codePoint == U'?' && bytes != "?");
    Emit({bytes, defined ? std::optional<char32_t>(codePoint) : std::nullopt, bytes});
    at += length;
  }
}

bool CodeTable::Finish() {
  if (invalidAt_) return false;
  if (!cut_.Empty()) {
    invalidAt_ = cut_.At();  // a sequence that the end of the input cut off
    return false;
  }
  if (!lead_.empty()) {
    TakeGbk(lead_);  // a lead byte alone at the end
    lead_.clear();
  }
  if (crPending_) {
    crPending_ = false;
    PutRow({"\r", U'\r', "\r"});
  }
  return true;
}

}  // namespace quwei::cli
