// A small reader of shell-link files for the tests, written from the format description apart from
// the writer: it reads fields at their offsets and checks every size and offset against the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace quwei::test {

// Filled by ReadShellLink in the order of the file. Numbers stay zero when their part is absent;
// an optional string without a value was absent, while an empty one was present with no
// characters.
struct ReadLink {
  std::uint32_t headerSize = 0;
  std::string clsid;  // 16 bytes as stored
  std::uint32_t linkFlags = 0;
  std::uint32_t fileAttributes = 0;
  std::uint64_t creationTime = 0, accessTime = 0, writeTime = 0;
  std::uint32_t fileSize = 0;
  std::uint32_t iconIndex = 0;
  std::uint32_t showCommand = 0;
  std::uint32_t hotKeyAndReserved[3] = {};  // HotKey with Reserved1, Reserved2, Reserved3

  std::uint32_t linkInfoHeaderSize = 0;
  std::uint32_t linkInfoFlags = 0;
  std::uint32_t driveType = 0, driveSerial = 0;
  std::string volumeLabel;
  // Has a value only when bit 0x1 of linkInfoFlags is set.
  std::optional<std::string> localBasePath;
  std::string commonPathSuffix;
  std::optional<std::u16string> localBasePathUnicode;

  // StringData; an ANSI string (IsUnicode clear) comes back one byte per unit.
  std::optional<std::u16string> name, relativePath, workingDir, arguments, iconLocation;
  std::size_t extraBlocks = 0;    // ExtraData blocks before the terminal block
  std::size_t bytesAfterEnd = 0;  // anything after the terminal block
};

namespace detail {

// Compares by subtraction, since at + n could wrap round for a huge n. With 12 bytes, at 10 and n
// 4, 4 <= 2 fails.
inline bool Has(std::string_view b, std::size_t at, std::size_t n) {
  return at <= b.size() && n <= b.size() - at;
}
// Low byte first. The reads of numbers check nothing themselves: the caller must have asked Has.
// Without the casts to unsigned char a byte from 0x80 up could come out negative and spoil the
// upper bits.
inline std::uint32_t U16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
// The bytes 01 14 02 00 give 0x1401 | 0x0002 << 16, that is 0x00021401.
inline std::uint32_t U32(std::string_view b, std::size_t at) {
  return U16(b, at) | U16(b, at + 2) << 16;
}
// The upper half is widened before the shift; shifting 32 bits by 32 would be undefined.
inline std::uint64_t U64(std::string_view b, std::size_t at) {
  return U32(b, at) | static_cast<std::uint64_t>(U32(b, at + 4)) << 32;
}
// A zero-terminated byte string that must end inside `b`.
inline std::optional<std::string> Ansi(std::string_view b, std::size_t at) {
  if (at >= b.size()) return std::nullopt;
  const std::size_t end = b.find('\0', at);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(b.substr(at, end - at));
}
// Reads unit by unit up to a zero unit, so the offset may be odd; running out of bytes first gives
// nothing.
inline std::optional<std::u16string> Unicode(std::string_view b, std::size_t at) {
  std::u16string s;
  for (;; at += 2) {
    if (!Has(b, at, 2)) return std::nullopt;
    const auto unit = static_cast<char16_t>(U16(b, at));
    if (unit == 0) return s;
    s.push_back(unit);
  }
}

}  // namespace detail

// Reads `bytes` as a shell-link file; nothing when a size or an offset does not fit.
inline std::optional<ReadLink> ReadShellLink(std::string_view bytes) {
  using namespace detail;
  ReadLink link;
  // One check covers all the fixed reads below, the last of which ends at 0x48 + 4 = 0x4C.
  if (!Has(bytes, 0, 0x4C)) return std::nullopt;
  link.headerSize = U32(bytes, 0x00);
  link.clsid = std::string(bytes.substr(0x04, 16));
  link.linkFlags = U32(bytes, 0x14);
  link.fileAttributes = U32(bytes, 0x18);
  link.creationTime = U64(bytes, 0x1C);
  link.accessTime = U64(bytes, 0x24);
  link.writeTime = U64(bytes, 0x2C);
  link.fileSize = U32(bytes, 0x34);
  link.iconIndex = U32(bytes, 0x38);
  link.showCommand = U32(bytes, 0x3C);
  link.hotKeyAndReserved[0] = U32(bytes, 0x40);
  link.hotKeyAndReserved[1] = U32(bytes, 0x44);
  link.hotKeyAndReserved[2] = U32(bytes, 0x48);
  if (link.headerSize != 0x4C) return std::nullopt;
  std::size_t at = 0x4C;

  if (link.linkFlags & 0x1) {  // HasLinkTargetIDList: skipped whole
    if (!Has(bytes, at, 2)) return std::nullopt;
    // This size leaves out its own two bytes: a size of 20 moves on by 22.
    const std::size_t size = U16(bytes, at);
    if (!Has(bytes, at + 2, size)) return std::nullopt;
    at += 2 + size;
  }

  if (link.linkFlags & 0x2) {  // HasLinkInfo
    if (!Has(bytes, at, 0x1C)) return std::nullopt;
    // Unlike the list's size above, this one counts its own field, so the block is passed by
    // adding size alone.
    const std::size_t size = U32(bytes, at);
    if (size < 0x1C || !Has(bytes, at, size)) return std::nullopt;
    // The offsets inside count from the start of this block; cutting it out keeps a wrong one from
    // reaching into the strings that follow.
    const std::string_view info = bytes.substr(at, size);
    link.linkInfoHeaderSize = U32(info, 0x04);
    link.linkInfoFlags = U32(info, 0x08);
    const std::size_t volumeIdOffset = U32(info, 0x0C);
    const std::size_t localBasePathOffset = U32(info, 0x10);
    const std::size_t suffixOffset = U32(info, 0x18);
    if (link.linkInfoHeaderSize < 0x1C || link.linkInfoHeaderSize > size) return std::nullopt;
    if (link.linkInfoFlags & 0x1) {
      if (!Has(info, volumeIdOffset, 0x10)) return std::nullopt;
      const std::size_t volumeIdSize = U32(info, volumeIdOffset);
      // More than 0x10, because the label needs at least its terminating zero after the four fixed
      // fields.
      if (volumeIdSize <= 0x10 || !Has(info, volumeIdOffset, volumeIdSize)) return std::nullopt;
      const std::string_view volume = info.substr(volumeIdOffset, volumeIdSize);
      link.driveType = U32(volume, 0x04);
      link.driveSerial = U32(volume, 0x08);
      // This offset counts from the start of the volume part, not of the whole block.
      auto label = Ansi(volume, U32(volume, 0x0C));
      if (!label) return std::nullopt;
      link.volumeLabel = *label;
      link.localBasePath = Ansi(info, localBasePathOffset);
      if (!link.localBasePath) return std::nullopt;
    }
    auto suffix = Ansi(info, suffixOffset);
    if (!suffix) return std::nullopt;
    link.commonPathSuffix = *suffix;
    // Only a header of 0x24 bytes or more has the two Unicode offsets at 0x1C and 0x20; in a
    // shorter one those bytes belong to other data. The Unicode suffix is checked for its end but
    // not kept.
    if (link.linkInfoHeaderSize >= 0x24 && (link.linkInfoFlags & 0x1)) {
      link.localBasePathUnicode = Unicode(info, U32(info, 0x1C));
      if (!link.localBasePathUnicode || !Unicode(info, U32(info, 0x20))) return std::nullopt;
    }
    at += size;
  }

  const bool unicode = (link.linkFlags & 0x80) != 0;
  // A clear flag is a success that leaves `at` where it was; false means only that the string does
  // not fit.
  const auto readString = [&](std::uint32_t flag, std::optional<std::u16string>& into) {
    if (!(link.linkFlags & flag)) return true;
    if (!Has(bytes, at, 2)) return false;
    // Counts characters, not bytes, and no terminator follows: 5 characters take 2 + 10 bytes in
    // Unicode, 2 + 5 otherwise.
    const std::size_t count = U16(bytes, at);
    const std::size_t unitSize = unicode ? 2 : 1;
    if (!Has(bytes, at + 2, count * unitSize)) return false;
    std::u16string s;
    for (std::size_t i = 0; i < count; ++i) {
      s.push_back(static_cast<char16_t>(unicode ? U16(bytes, at + 2 + 2 * i)
                                                : static_cast<unsigned char>(bytes[at + 2 + i])));
    }
    into = s;
    at += 2 + count * unitSize;
    return true;
  };
  // The calls must keep the file's order, since each string starts where the one before ended; ||
  // runs them left to right and stops at the first failure.
  if (!readString(0x04, link.name) || !readString(0x08, link.relativePath) ||
      !readString(0x10, link.workingDir) || !readString(0x20, link.arguments) ||
      !readString(0x40, link.iconLocation)) {
    return std::nullopt;
  }

  for (;;) {  // ExtraData: blocks of at least 4 bytes, up to a terminal block below 4
    if (!Has(bytes, at, 4)) return std::nullopt;
    const std::size_t size = U32(bytes, at);
    // The terminal block takes four bytes whether its value is 0, 1, 2 or 3. Other sizes count
    // their own field, so every turn of the loop moves forward.
    if (size < 4) {
      at += 4;
      break;
    }
    if (!Has(bytes, at, size)) return std::nullopt;
    ++link.extraBlocks;
    at += size;
  }
  // Cannot wrap below zero: each step of `at` was checked against the end first.
  link.bytesAfterEnd = bytes.size() - at;
  return link;
}

// CLSID_ShellLink {00021401-0000-0000-C000-000000000046} as a file stores it.
inline const std::string kShellLinkClsidBytes(
    "\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

}  // namespace quwei::test
