// The table against Unihan itself, read here by a parser of its own (not the generator's): every
// code of kMainlandTelegraph and kTaiwanTelegraph is the table's, and the table has no other.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "lookup/telegraph.h"

namespace quwei::lookup {
namespace {

struct Unihan {
  std::string version;
  // Sets make the order of a character's codes irrelevant when they are compared; a book with no
  // entry in the file has no key here.
  std::map<TelegraphBook, std::map<char32_t, std::set<int>>> codes;
};

// A file that cannot be opened yields no lines, so the version stays empty and the test's first
// assertion stops there.
Unihan ReadUnihan(const std::string& path) {
  Unihan out;
  std::ifstream in(path);
  const std::regex versionLine(R"(^# Unicode version: (\S+))");
  // Must match the whole line, so comments and other fields fall through to the next line.
  const std::regex entry(R"(^U\+([0-9A-F]{4,6})\t(kMainlandTelegraph|kTaiwanTelegraph)\t(.*)$)");
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, versionLine)) out.version = m[1];
    if (!std::regex_match(line, m, entry)) continue;
    const auto c = static_cast<char32_t>(std::stoul(m[1], nullptr, 16));
    const TelegraphBook book =
        m[2] == "kMainlandTelegraph" ? TelegraphBook::kMainland : TelegraphBook::kTaiwan;
    std::istringstream values(m[3]);
    // One character may carry several codes separated by spaces: "1057 7775" inserts 1057 and
    // 7775, and "0022" becomes 22, the number the lookups use.
    std::string code;
    while (values >> code) out.codes[book][c].insert(std::stoi(code));
  }
  return out;
}

TEST(TelegraphUnihan, EveryCodeOfUnihanIsTheTablesBothWays) {
  const Unihan unihan = ReadUnihan(QUWEI_UNIHAN_OTHER_MAPPINGS);
  ASSERT_FALSE(unihan.version.empty()) << QUWEI_UNIHAN_OTHER_MAPPINGS;
  if (unihan.version != UnihanVersion()) {
    GTEST_SKIP() << "the table comes from Unihan " << UnihanVersion() << ", this one is "
                 << unihan.version << "; ctest -R telegraph_table_check lists the differences";
  }
  for (const TelegraphBook book : {TelegraphBook::kMainland, TelegraphBook::kTaiwan}) {
    // at() throws for a book without entries, so an empty parse cannot pass.
    const auto& codes = unihan.codes.at(book);
    // Inverse of codes, for the second direction; if characters shared a code, the highest code
    // point would stay.
    std::map<int, char32_t> characterOf;
    for (const auto& [c, set] : codes) {
      for (const int code : set) characterOf[code] = c;
    }
    // Walks all code points, not just Unihan's, so that a code the table has in excess fails too.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      const TelegraphCodes table = TelegraphCodesOf(c, book);
      const auto it = codes.find(c);
      std::set<int> got(table.code.begin(), table.code.begin() + table.count);
      ASSERT_EQ(got, it == codes.end() ? std::set<int>() : it->second)
          << std::hex << static_cast<unsigned>(c);
    }
    // Codes that no character has must give nullopt.
    for (int code = 0; code <= 9999; ++code) {
      const auto it = characterOf.find(code);
      const std::optional<char32_t> expected =
          it == characterOf.end() ? std::nullopt : std::optional<char32_t>(it->second);
      ASSERT_EQ(CharacterOfTelegraphCode(code, book), expected) << code;
    }
  }
}

}  // namespace
}  // namespace quwei::lookup
