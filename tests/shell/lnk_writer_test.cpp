/*
 * Serializes link contents to bytes in memory and parses those bytes back with the test reader, so
 * expectations name fields instead of offsets. Link fills in just the two target forms; a test
 * adds the optional strings before it serializes. Writer and reader can each return an empty
 * result, which is how a refusal shows.
 */
#include "shell/lnk_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/lnk_reader.h"

namespace quwei {
namespace {

using test::ReadShellLink;

// Bits of linkFlags. Tests mostly compare the whole word, so a stray bit fails too: a bare target
// gives 0x02 | 0x80 = 0x82.
constexpr std::uint32_t kHasLinkInfo = 0x02, kHasName = 0x04, kHasWorkingDir = 0x10,
                        kHasArguments = 0x20, kIsUnicode = 0x80;

// The two forms are passed separately so that a test can make them disagree.
ShellLinkContent Link(std::string ansi, std::u16string unicode) {
  ShellLinkContent link;
  link.targetAnsi = std::move(ansi);
  link.targetUnicode = std::move(unicode);
  return link;
}

TEST(SerializeShellLink, HeaderHoldsTheClassShowCommandAndNothingElse) {
  const auto bytes = SerializeShellLink(Link("/opt/quwei/quwei", u"/opt/quwei/quwei"));
  ASSERT_TRUE(bytes);
  const auto link = ReadShellLink(*bytes);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->clsid, test::kShellLinkClsidBytes);
  EXPECT_EQ(link->linkFlags, kHasLinkInfo | kIsUnicode);
  EXPECT_EQ(link->showCommand, 5u);
  EXPECT_EQ(link->fileAttributes, 0u);
  EXPECT_EQ(link->creationTime, 0u);
  EXPECT_EQ(link->accessTime, 0u);
  EXPECT_EQ(link->writeTime, 0u);
  EXPECT_EQ(link->fileSize, 0u);
  EXPECT_EQ(link->iconIndex, 0u);
  for (std::uint32_t word : link->hotKeyAndReserved) EXPECT_EQ(word, 0u);
  EXPECT_EQ(link->extraBlocks, 0u);
  EXPECT_EQ(link->bytesAfterEnd, 0u);
}

TEST(SerializeShellLink, TargetIsTheLocalBasePathWholeAndUnicodeOnlyWhenNeeded) {
  struct Case {
    const char* what;
    std::string ansi;
    std::u16string unicode;
    bool unicodeStored;
  };
  // Plain ASCII that is equal in both forms needs no Unicode copy. In the last case the ANSI bytes
  // are all ASCII as well, yet "?" stands where the emoji was, so looking for high bytes alone
  // would miss it.
  const Case cases[] = {
      {"posix path", "/opt/quwei/quwei", u"/opt/quwei/quwei", false},
      {"windows path", "C:\\Tools\\zone.exe", u"C:\\Tools\\zone.exe", false},
      {"root of a drive", "C:\\zone.exe", u"C:\\zone.exe", false},
      {"GBK path", "C:\\\xC7\xF8\xCE\xBB\\q.exe", u"C:\\区位\\q.exe", true},
      {"only the ANSI form is lossy", "/opt/?/q", u"/opt/\U0001F600/q", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto bytes = SerializeShellLink(Link(c.ansi, c.unicode));
    ASSERT_TRUE(bytes);
    const auto link = ReadShellLink(*bytes);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->linkInfoFlags, 1u);  // VolumeIDAndLocalBasePath
    EXPECT_EQ(link->localBasePath, c.ansi);
    EXPECT_EQ(link->commonPathSuffix, "");
    // The longer header has room for two more 4-byte offsets, those of the Unicode strings: 0x1C +
    // 8 = 0x24.
    EXPECT_EQ(link->linkInfoHeaderSize, c.unicodeStored ? 0x24u : 0x1Cu);
    if (c.unicodeStored) {
      EXPECT_EQ(link->localBasePathUnicode, c.unicode);
    } else {
      EXPECT_FALSE(link->localBasePathUnicode);
    }
    EXPECT_EQ(link->bytesAfterEnd, 0u);
  }
}

TEST(SerializeShellLink, StoresTheGivenStringsOnly) {
  ShellLinkContent content = Link("C:\\q.exe", u"C:\\q.exe");
  content.description = u"区位码";
  content.workingDirectory = u"C:\\";
  const auto link = ReadShellLink(*SerializeShellLink(content));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->linkFlags, kHasLinkInfo | kHasName | kHasWorkingDir | kIsUnicode);
  EXPECT_EQ(link->name, u"区位码");
  EXPECT_EQ(link->workingDir, u"C:\\");
  EXPECT_FALSE(link->arguments);

  content.arguments = u"";  // given but empty still counts as given
  const auto withArguments = ReadShellLink(*SerializeShellLink(content));
  ASSERT_TRUE(withArguments);
  EXPECT_EQ(withArguments->linkFlags & kHasArguments, kHasArguments);
  EXPECT_EQ(withArguments->arguments, u"");
  EXPECT_EQ(withArguments->bytesAfterEnd, 0u);
}

TEST(SerializeShellLink, RefusesWhatTheFormatCannotHold) {
  // The explicit length 6 counts the NUL and the "b" after it; without it the constructor would
  // stop at the NUL and the string would be an ordinary path.
  EXPECT_FALSE(SerializeShellLink(Link(std::string("C:\\a\0b", 6), u"C:\\a")));
  EXPECT_FALSE(SerializeShellLink(Link("C:\\a", std::u16string(u"C:\\a\0b", 6))));

  ShellLinkContent content = Link("C:\\q.exe", u"C:\\q.exe");
  // One more than a 16-bit count can hold; cut to 16 bits it would read as 0.
  content.arguments = std::u16string(0x10000, u'x');
  EXPECT_FALSE(SerializeShellLink(content));
  content.arguments = std::u16string(0xFFFF, u'x');  // the largest count there is
  const auto bytes = SerializeShellLink(content);
  ASSERT_TRUE(bytes);
  const auto link = ReadShellLink(*bytes);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->arguments->size(), 0xFFFFu);
}

}  // namespace
}  // namespace quwei
