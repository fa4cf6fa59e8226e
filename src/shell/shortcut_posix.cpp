// Shortcuts where there is no shell-link service: the link file comes from our own writer, and is
// put in place atomically (a temporary file beside it, synced, then renamed over the old one), so a
// failed write never leaves half a shortcut where a good one was.
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "shell/lnk_writer.h"
#include "shell/shortcut.h"

namespace quwei {
namespace {

// The ANSI code page the link's readers (Windows, Wine) use for this system's text.
constexpr const char* kAnsiCodePage = "CP936";

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `in`; a sequence that cannot be converted becomes `replacement`, and `skip` bytes of
  // input are passed over (the size of one input unit of a fixed-width encoding, or one byte).
  std::string Convert(const std::string& in, const std::string& replacement, std::size_t skip) {
    std::string out;
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char buffer[256];
    while (inLeft > 0) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t result = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
      if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      out.append(replacement);  // EILSEQ, or EINVAL for a sequence cut at the end
      const std::size_t n = inLeft < skip ? inLeft : skip;
      inPtr += n;
      inLeft -= n;
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// Strict UTF-8 to code points: no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t point;
    if (b < 0x80) {
      length = 1, point = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2, point = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, point = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, point = b & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      point = (point << 6) | (c & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return std::nullopt;
    }
    points.push_back(point);
    i += length;
  }
  return points;
}

std::u16string ToUtf16(const std::vector<char32_t>& points) {
  std::u16string out;
  for (char32_t p : points) {
    if (p < 0x10000) {
      out.push_back(static_cast<char16_t>(p));
    } else {
      p -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (p >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (p & 0x3FF)));
    }
  }
  return out;
}

std::string Utf32LeBytes(const std::vector<char32_t>& points) {
  std::string bytes;
  for (char32_t p : points) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes.push_back(static_cast<char>((p >> shift) & 0xFF));
  }
  return bytes;
}

std::vector<char32_t> FromUtf32Le(const std::string& bytes) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    char32_t p = 0;
    for (int k = 3; k >= 0; --k)
      p = (p << 8) | static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
    points.push_back(p);
  }
  return points;
}

// A native path (UTF-8) as UTF-16, or nothing when it is not valid UTF-8.
std::optional<std::u16string> PathToUtf16(std::string_view path) {
  const auto points = DecodeUtf8(path);
  if (!points) return std::nullopt;
  return ToUtf16(*points);
}

// A native path (UTF-8) in the ANSI code page; a character it cannot hold becomes '?', as
// WideCharToMultiByte does.
std::optional<std::string> PathToAnsi(std::string_view path) {
  const auto points = DecodeUtf8(path);
  if (!points) return std::nullopt;
  Converter converter(kAnsiCodePage, "UTF-32LE");
  if (!converter.ok()) return std::nullopt;
  return converter.Convert(Utf32LeBytes(*points), "?", 4);
}

// GBK text as UTF-16; a byte that starts no valid character becomes '?'.
std::optional<std::u16string> GbkToUtf16(std::string_view text) {
  Converter converter("UTF-32LE", kAnsiCodePage);
  if (!converter.ok()) return std::nullopt;
  const std::string utf32 = converter.Convert(std::string(text), std::string("?\0\0\0", 4), 1);
  return ToUtf16(FromUtf32Le(utf32));
}

bool WriteAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Puts `bytes` at `path`: written to a new file in the same folder, synced, then renamed over
// `path`, so readers see the old file or the whole new one and never a part.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folder + ".quwei-lnk-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  // Make the rename itself durable. The new file is already in place, so a failure here changes
  // nothing about the result.
  const std::string folderToSync = folder.empty() ? std::string(".") : folder;
  const int dirFd = open(folderToSync.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

bool WriteShortcut(std::string_view fileName, std::string_view target,
                   std::optional<std::string_view> description,
                   std::optional<std::string_view> arguments,
                   std::optional<std::string_view> workingDirectory) {
  ShellLinkContent link;
  auto ansi = PathToAnsi(target);
  auto unicode = PathToUtf16(target);
  if (!ansi || !unicode) return false;
  link.targetAnsi = std::move(*ansi);
  link.targetUnicode = std::move(*unicode);
  if (description && !(link.description = GbkToUtf16(*description))) return false;
  if (arguments && !(link.arguments = GbkToUtf16(*arguments))) return false;
  if (workingDirectory && !(link.workingDirectory = PathToUtf16(*workingDirectory))) return false;

  const auto bytes = SerializeShellLink(link);
  if (!bytes) return false;
  return ReplaceFile(ShortcutFileName(fileName), *bytes);
}

}  // namespace

bool WriteShortcutFile(std::string_view fileName, std::string_view target,
                       std::optional<std::string_view> description,
                       std::optional<std::string_view> arguments,
                       std::optional<std::string_view> workingDirectory) {
  try {
    return WriteShortcut(fileName, target, description, arguments, workingDirectory);
  } catch (const std::exception&) {
    return false;  // no memory for the file's bytes: the shortcut is simply not written
  }
}

void CreateShortcut(std::string_view programDirectory, std::string_view executableFileName) {
  const GbkText target = ShortcutTarget(programDirectory, '/', executableFileName);
  WriteShortcutFile(kShortcutFileName, target);
}

}  // namespace quwei
