#include "lookup/path.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace quwei::lookup {
namespace {

// A path and a GbkText never turn into each other unasked: each way needs its explicit spelling
// (Utf8Path(...), Utf8PathView(...), .str(), .view()), so that passing one for the other fails to
// compile.
static_assert(!std::is_convertible_v<GbkText, Utf8Path>);
static_assert(!std::is_convertible_v<GbkText, Utf8PathView>);
static_assert(!std::is_convertible_v<std::string_view, Utf8PathView>);
static_assert(!std::is_convertible_v<const char*, Utf8PathView>);
static_assert(!std::is_convertible_v<Utf8Path, std::string_view>);
static_assert(!std::is_convertible_v<Utf8Path, GbkText>);
static_assert(!std::is_convertible_v<Utf8PathView, std::string_view>);
// A path is viewed as one without ceremony.
static_assert(std::is_convertible_v<Utf8Path, Utf8PathView>);

}  // namespace
}  // namespace quwei::lookup
