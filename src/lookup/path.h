// A path's own type: inside the program a path is UTF-8 on both builds, never GBK, so that a folder
// named in any script works. Being a type of its own, a path cannot be passed where a GbkText is
// meant, nor a GbkText where a path is. Depends on the standard library and lookup/text.h only.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "lookup/text.h"

namespace quwei::lookup {

class Utf8PathView;

// A UTF-8 path that owns its bytes.
class Utf8Path {
 public:
  Utf8Path() = default;
  explicit Utf8Path(std::string utf8) : utf8_(std::move(utf8)) {}
  explicit Utf8Path(Utf8PathView path);

  const std::string& str() const { return utf8_; }
  std::string_view view() const { return utf8_; }
  bool empty() const { return utf8_.empty(); }

  friend bool operator==(const Utf8Path&, const Utf8Path&) = default;

 private:
  std::string utf8_;
};

// A UTF-8 path that the caller keeps alive.
class Utf8PathView {
 public:
  constexpr Utf8PathView() = default;
  constexpr explicit Utf8PathView(std::string_view utf8) : utf8_(utf8) {}
  Utf8PathView(const Utf8Path& path) : utf8_(path.view()) {}  // NOLINT: a path views as one

  constexpr std::string_view view() const { return utf8_; }
  constexpr bool empty() const { return utf8_.empty(); }

  friend constexpr bool operator==(Utf8PathView, Utf8PathView) = default;

 private:
  std::string_view utf8_;
};

inline Utf8Path::Utf8Path(Utf8PathView path) : utf8_(path.view()) {}

// `folder`, `separator` and `name`, byte for byte: an empty part adds nothing, the separator is
// always there. Its memory goes the out-of-memory path, like every text's.
inline Utf8Path JoinPath(Utf8PathView folder, char separator, Utf8PathView name) {
  return Utf8Path(JoinText({folder.view(), std::string_view(&separator, 1), name.view()}));
}

}  // namespace quwei::lookup
