#include "shell/lnk_writer.h"

#include <algorithm>
#include <cstddef>

namespace quwei {
namespace {

// ShellLinkHeader.LinkFlags
constexpr std::uint32_t kHasLinkInfo = 0x00000002;
constexpr std::uint32_t kHasName = 0x00000004;
constexpr std::uint32_t kHasWorkingDir = 0x00000010;
constexpr std::uint32_t kHasArguments = 0x00000020;
constexpr std::uint32_t kIsUnicode = 0x00000080;

// LinkInfo.LinkInfoFlags
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x00000001;

constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr std::uint32_t kLinkInfoHeaderSize = 0x1C;         // without the Unicode offsets
constexpr std::uint32_t kLinkInfoHeaderSizeUnicode = 0x24;  // with them
constexpr std::uint32_t kVolumeIdHeaderSize = 0x10;
constexpr std::uint32_t kDriveUnknown = 0;  // we know nothing of the volume, and say so

// CLSID_ShellLink {00021401-0000-0000-C000-000000000046} in its stored byte order.
constexpr unsigned char kShellLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

void PutU16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void PutU32(std::string& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

void PutUtf16(std::string& out, const std::u16string& text) {
  for (char16_t unit : text) PutU16(out, unit);
}

bool HasZero(const std::string& text) {
  return text.find('\0') != std::string::npos;
}
bool HasZero(const std::u16string& text) {
  return text.find(u'\0') != std::u16string::npos;
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsAscii(const std::u16string& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// LinkInfo: a VolumeID with nothing in it but its required fields, the target as LocalBasePath,
// an empty CommonPathSuffix, and the Unicode forms when asked for.
std::string LinkInfo(const ShellLinkContent& link, bool withUnicode) {
  const std::uint32_t headerSize = withUnicode ? kLinkInfoHeaderSizeUnicode : kLinkInfoHeaderSize;
  const std::uint32_t volumeIdOffset = headerSize;
  const std::uint32_t volumeIdSize = kVolumeIdHeaderSize + 1;  // + the empty label
  const std::uint32_t localBasePathOffset = volumeIdOffset + volumeIdSize;
  const auto pathBytes = static_cast<std::uint32_t>(link.targetAnsi.size() + 1);
  const std::uint32_t commonPathSuffixOffset = localBasePathOffset + pathBytes;
  const std::uint32_t localBasePathUnicodeOffset = commonPathSuffixOffset + 1;
  const auto pathUnicodeBytes = static_cast<std::uint32_t>(2 * (link.targetUnicode.size() + 1));
  const std::uint32_t commonPathSuffixUnicodeOffset = localBasePathUnicodeOffset + pathUnicodeBytes;
  const std::uint32_t size =
      withUnicode ? commonPathSuffixUnicodeOffset + 2 : commonPathSuffixOffset + 1;

  std::string out;
  out.reserve(size);
  PutU32(out, size);
  PutU32(out, headerSize);
  PutU32(out, kVolumeIdAndLocalBasePath);
  PutU32(out, volumeIdOffset);
  PutU32(out, localBasePathOffset);
  PutU32(out, 0);  // no CommonNetworkRelativeLink
  PutU32(out, commonPathSuffixOffset);
  if (withUnicode) {
    PutU32(out, localBasePathUnicodeOffset);
    PutU32(out, commonPathSuffixUnicodeOffset);
  }
  PutU32(out, volumeIdSize);
  PutU32(out, kDriveUnknown);
  PutU32(out, 0);                    // DriveSerialNumber
  PutU32(out, kVolumeIdHeaderSize);  // VolumeLabelOffset: the empty label right after
  out.push_back('\0');
  out.append(link.targetAnsi);
  out.push_back('\0');
  out.push_back('\0');  // CommonPathSuffix: empty, the base path is the whole target
  if (withUnicode) {
    PutUtf16(out, link.targetUnicode);
    PutU16(out, 0);
    PutU16(out, 0);  // CommonPathSuffixUnicode
  }
  return out;
}

// StringData: a count of UTF-16 units, then the units, no terminator.
bool PutString(std::string& out, const std::u16string& text) {
  if (text.size() > 0xFFFF || HasZero(text)) return false;
  PutU16(out, static_cast<std::uint32_t>(text.size()));
  PutUtf16(out, text);
  return true;
}

}  // namespace

std::optional<std::string> SerializeShellLink(const ShellLinkContent& link) {
  if (HasZero(link.targetAnsi) || HasZero(link.targetUnicode)) return std::nullopt;
  const bool withUnicode = !IsAscii(link.targetAnsi) || !IsAscii(link.targetUnicode);

  std::uint32_t flags = kHasLinkInfo | kIsUnicode;
  if (link.description) flags |= kHasName;
  if (link.workingDirectory) flags |= kHasWorkingDir;
  if (link.arguments) flags |= kHasArguments;

  std::string out;
  PutU32(out, kHeaderSize);
  out.append(reinterpret_cast<const char*>(kShellLinkClsid), sizeof kShellLinkClsid);
  PutU32(out, flags);
  // FileAttributes, CreationTime, AccessTime, WriteTime, FileSize, IconIndex: not set.
  out.append(4 + 3 * 8 + 4 + 4, '\0');
  PutU32(out, link.showCommand);
  out.append(2 + 2 + 4 + 4, '\0');  // HotKey, Reserved1..3

  out.append(LinkInfo(link, withUnicode));

  // StringData, in the format's order: name, relative path, working directory, arguments.
  if (link.description && !PutString(out, *link.description)) return std::nullopt;
  if (link.workingDirectory && !PutString(out, *link.workingDirectory)) return std::nullopt;
  if (link.arguments && !PutString(out, *link.arguments)) return std::nullopt;

  PutU32(out, 0);  // TerminalBlock: no extra data
  return out;
}

}  // namespace quwei
