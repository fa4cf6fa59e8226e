// Arbitrary bytes in: the indexed query must give exactly what the scan of the table gives, and
// composing two halves cut at an even offset must give the whole.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lookup/query.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;  // the scan costs a table walk per pair
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string fast = quwei::ComposeResult(input);
  if (fast != quwei::ComposeResultBySearch(input)) std::abort();
  if (fast.size() != quwei::ComposedSize(input)) std::abort();
  const std::size_t cut = (size / 2) & ~std::size_t{1};
  if (quwei::ComposeResult(input.substr(0, cut)) + quwei::ComposeResult(input.substr(cut)) !=
      fast) {
    std::abort();
  }
  return 0;
}
