// --table and --json: every code of every character of the input.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cut_sequence.h"
#include "cli/filter.h"
#include "cli/output.h"

namespace quwei::cli {

// One row for every character of the input (a line break gives none): the character, its
// 区位码, 国标码 and 机内码 when it is one of GB 2312, its Unicode code point, and its GB 18030
// bytes when it is not. Tab-separated with a header row, or one JSON object per line. The input
// is UTF-8, or code page 936 with `gbkInput` (and then so is the output's character).
enum class TableFormat { kTabs, kJson };
class CodeTable final : public Filter {
 public:
  CodeTable(Output& output, TableFormat format, bool gbkInput);
  ~CodeTable() override;
  void BeginSource(const Place& start) override;
  bool Take(std::string_view bytes) override;
  bool Finish() override;
  void DropSource() override;
  Outcome Result() const override;
  const std::optional<Place>& InvalidAt() const { return invalidAt_; }

 private:
  struct Character;
  struct TelegraphCells;
  struct RowCache;
  void TakeGbkPiece(std::string_view bytes);
  bool TakeUtf8Piece(std::string_view bytes, const Place& place);
  std::size_t TakeUtf8(std::string_view utf8);  // up to its first invalid or cut sequence
  void TakeGbk(std::string_view gbk);
  void Emit(const Character& c);
  void PutRow(const Character& c);
  char* PutRowAt(char* at, const Character& c);
  // The row of a character of UTF-8 input other than CR and LF, from the cache.
  void PutCachedRow(char32_t codePoint, std::string_view bytes);

  Output& output_;
  TableFormat format_;
  bool gbkInput_;
  Place at_;
  CutSequence cut_;         // of UTF-8 input
  std::string lead_;        // of code page 936 input: a lead byte that the piece cut off
  bool crPending_ = false;  // a CR, which gives no row if an LF follows it
  std::unique_ptr<char[]> converted_;
  std::size_t convertedCapacity_ = 0;
  std::optional<Place> invalidAt_;
  bool invalidLooksLikeGbk_ = false;
  std::vector<Invalid> dropped_;           // of the files before
  std::unique_ptr<TelegraphCells> cells_;  // of the tab-separated rows
  std::unique_ptr<RowCache> rows_;         // of UTF-8 input
};

}  // namespace quwei::cli
