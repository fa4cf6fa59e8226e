// Arbitrary bytes in: the indexed query must give exactly what the literal search of the table
// gives, character by character, on every path the machine has (AVX2, SSE2, portable); its size
// must be known beforehand; and the input streamed in two pieces cut anywhere, with the byte that
// ComposeSome leaves carried into the second, must give the whole. The same bytes, up to where
// they stop being valid UTF-8, composed straight from UTF-8 as quwei-cli's default mode does, must
// give what converting, composing and converting back gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/utf8_compose.h"
#include "encoding/codepage.h"
#include "lookup/query.h"

namespace {

void CheckOnePath(const std::uint8_t* data, std::size_t size, const std::string& literal) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string fast = quwei::lookup::ComposeResult(input);
  if (fast != literal) std::abort();
  if (fast.size() != quwei::lookup::ComposedSize(input)) std::abort();
  // Every character is followed by exactly one space, and the walk covers the input.
  std::size_t characters = 0;
  for (std::size_t at = 0; at < size; at += quwei::lookup::CharacterSize(input, at)) ++characters;
  std::size_t spaces = 0;
  for (std::size_t at = 0; at < fast.size(); ++at) {
    if (fast[at] == ' ') ++spaces;
  }
  if (spaces != characters) std::abort();
  // Cut at a place that the first byte chooses, anywhere.
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  std::string first(cut / 2 * 9 + 9, '\0');
  const quwei::lookup::ComposedPart part =
      quwei::lookup::ComposeSome(input.substr(0, cut), first.data(), false);
  if (part.read + 1 < cut) std::abort();
  const std::string rest(input.substr(part.read));
  std::string second((rest.size() + 1) / 2 * 9, '\0');
  const quwei::lookup::ComposedPart end = quwei::lookup::ComposeSome(rest, second.data(), true);
  if (end.read != rest.size()) std::abort();
  if (first.substr(0, part.written) + second.substr(0, end.written) != fast) std::abort();
  // ComposeInto writes exactly the result and nothing past it.
  std::string into(fast.size(), '\0');
  if (quwei::lookup::ComposeInto(input, into.data()) != fast.size() || into != fast) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;  // the literal search costs a table walk per character
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string literal = quwei::lookup::ComposeResultBySearch(input);
  const quwei::lookup::ComposePath chosen = quwei::lookup::ChosenComposePath();
  for (const quwei::lookup::ComposePath path :
       {quwei::lookup::ComposePath::Avx2, quwei::lookup::ComposePath::Sse2,
        quwei::lookup::ComposePath::Portable}) {
    if (quwei::lookup::ChooseComposePath(path)) CheckOnePath(data, size, literal);
  }
  quwei::lookup::ChooseComposePath(chosen);

  // CR and LF end lines in the default mode, and are left out of this comparison.
  std::string utf8(input.substr(0, quwei::encoding::ValidUtf8Prefix(input)));
  for (char& c : utf8) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::string direct(quwei::cli::Utf8ComposedRoom(utf8.size()), '\0');
  const quwei::cli::Utf8Composed composed = quwei::cli::ComposeUtf8(utf8, direct.data(), true);
  if (composed.stop != quwei::cli::Utf8Stop::kEnd || composed.read != utf8.size()) std::abort();
  direct.resize(composed.written);
  if (direct != quwei::encoding::Utf8FromGbk(
                    quwei::lookup::ComposeResult(quwei::encoding::GbkFromUtf8(utf8)))) {
    std::abort();
  }
  return 0;
}
