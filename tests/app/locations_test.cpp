/*
 * Checks how the program decides where its files belong: whether it counts as installed or
 * portable, and which history folder, shortcut folder and icon follow from that. The decision is
 * handed its view of the machine as callbacks, so the tests build a small environment and file
 * tree in memory and compare the answers with a table. Saving is tested on a real disk instead, in
 * a scratch folder and, when run as root, on a read-only mount. The parser for the desktop line of
 * user-dirs.dirs is tested on plain strings.
 */
#include "app/locations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/actions.h"
#include "common/scratch_folder.h"

#include <map>
#include <set>

namespace quwei::app {
namespace {

// A folder of the decision as text, to compare with the expected one.
std::optional<std::string> Text(const std::optional<Utf8Path>& path) {
  // Keeps "no folder" apart from an empty path: the root-folder case expects "" here, and nullopt
  // would not equal it.
  if (!path) return std::nullopt;
  return path->str();
}

// An environment and a tree, as the decision sees them.
struct World {
  // A name absent from the map is unset, while a name mapped to "" is set but empty; the two reach
  // the decision as different answers.
  std::map<std::string, std::string> environment;
  // Looked up by exact text: listing /opt/q/share/quwei does not make /opt/q/share a folder, and a
  // trailing slash would not match.
  std::set<std::string> directories;
  std::map<std::string, std::string> files;

  // The callbacks hold a pointer to this World, so it must outlive the facts. Both tests pass the
  // facts straight on while their World is still alive.
  SystemFacts Facts() const {
    SystemFacts facts;
    facts.environment = [this](const char* name) -> std::optional<std::string> {
      const auto it = environment.find(name);
      if (it == environment.end()) return std::nullopt;
      return it->second;
    };
    facts.isDirectory = [this](const std::string& path) { return directories.count(path) > 0; };
    facts.isFile = [this](const std::string& path) { return files.count(path) > 0; };
    facts.readFile = [this](const std::string& path) -> std::optional<std::string> {
      const auto it = files.find(path);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
    return facts;
  }
};

TEST(DecideProgramFiles, PortableKeepsEverythingBesideTheExecutable) {
  struct Case {
    const char* what;
    std::string programDirectory;
    World world;
    std::optional<std::string> icon;
  };
  // Each world gives its environment, directories and files in that order. The last four cases
  // miss an installed layout by one thing each: share without quwei in it, sbin or xbin where bin
  // is needed, and a root folder with no bin.
  const Case cases[] = {
      {"a folder of its own", "/home/u/quwei", {{{"HOME", "/home/u"}}, {}, {}}, {}},
      {"an icon beside it",
       "/home/u/quwei",
       {{{"HOME", "/home/u"}}, {}, {{"/home/u/quwei/quwei.png", ""}}},
       "/home/u/quwei/quwei.png"},
      {"a bin folder without share/quwei",
       "/home/u/bin",
       {{{"HOME", "/home/u"}}, {"/home/u/share"}, {}},
       {}},
      {"share/quwei, but not in a bin folder", "/opt/q/sbin", {{}, {"/opt/q/share/quwei"}, {}}, {}},
      {"a folder whose name ends in bin", "/opt/q/xbin", {{}, {"/opt/q/share/quwei"}, {}}, {}},
      {"the root folder", "", {{}, {"/share/quwei"}, {}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramFiles files =
        DecideProgramFiles(Utf8PathView(c.programDirectory), c.world.Facts());
    EXPECT_FALSE(files.installed);
    EXPECT_EQ(Text(files.historyFolder), c.programDirectory);
    EXPECT_EQ(Text(files.shortcutFolder), c.programDirectory);  // as start-up found it
    EXPECT_EQ(Text(files.icon), c.icon);
  }
}

TEST(DecideProgramFiles, InstalledUsesTheXdgFoldersAtAnyPrefix) {
  struct Case {
    const char* what;
    std::string programDirectory;
    std::map<std::string, std::string> environment;
    std::map<std::string, std::string> files;
    // nullopt where no folder can be decided, as when HOME is unset, empty or relative and nothing
    // else names one.
    std::optional<std::string> history, desktop;
  };
  // An empty or relative XDG variable counts as unset, so the folder falls back to one under HOME.
  // Trailing slashes are not doubled: HOME "/home/u/" still gives /home/u/.local/share/quwei, and
  // HOME "/" gives /Desktop.
  const Case cases[] = {
      {"/usr",
       "/usr/bin",
       {{"HOME", "/home/u"}},
       {},
       "/home/u/.local/share/quwei",
       "/home/u/Desktop"},
      {"/usr/local",
       "/usr/local/bin",
       {{"HOME", "/home/u/"}},
       {},
       "/home/u/.local/share/quwei",
       "/home/u/Desktop"},
      {"/opt/quwei, XDG_DATA_HOME",
       "/opt/quwei/bin",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data/"}},
       {},
       "/data/quwei",
       "/home/u/Desktop"},
      {"~/.local, a relative XDG_DATA_HOME",
       "/home/u/.local/bin",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "data"}},
       {},
       "/home/u/.local/share/quwei",
       "/home/u/Desktop"},
      {"an empty XDG_DATA_HOME",
       "/usr/bin",
       {{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}},
       {},
       "/home/u/.local/share/quwei",
       "/home/u/Desktop"},
      {"user-dirs.dirs names the desktop",
       "/usr/bin",
       {{"HOME", "/home/u"}},
       {{"/home/u/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/\xE6\xA1\x8C\xE9\x9D\xA2\"\n"}},
       "/home/u/.local/share/quwei",
       "/home/u/\xE6\xA1\x8C\xE9\x9D\xA2"},
      {"user-dirs.dirs under XDG_CONFIG_HOME",
       "/usr/bin",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}},
       {{"/cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk\"\n"},
        {"/home/u/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/wrong\"\n"}},
       "/home/u/.local/share/quwei",
       "/srv/desk"},
      {"a relative XDG_CONFIG_HOME",
       "/usr/bin",
       {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "cfg"}},
       {{"/home/u/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk\"\n"}},
       "/home/u/.local/share/quwei",
       "/srv/desk"},
      {"no HOME", "/usr/bin", {}, {}, {}, {}},
      {"an empty HOME", "/usr/bin", {{"HOME", ""}}, {}, {}, {}},
      {"a relative HOME", "/usr/bin", {{"HOME", "home/u"}}, {}, {}, {}},
      {"no HOME, an absolute XDG_DATA_HOME",
       "/usr/bin",
       {{"XDG_DATA_HOME", "/data"}},
       {},
       "/data/quwei",
       {}},
      {"HOME is the root folder",
       "/usr/bin",
       {{"HOME", "/"}},
       {},
       "/.local/share/quwei",
       "/Desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world{c.environment, {}, c.files};
    // Cuts off the four characters of "/bin", so /usr/local/bin leaves /usr/local. A new case must
    // have a program folder that ends in /bin.
    const std::string prefix = c.programDirectory.substr(0, c.programDirectory.size() - 4);
    // This folder beside bin is what makes the program count as installed.
    world.directories.insert(prefix + "/share/quwei");
    world.files[c.programDirectory + "/quwei.png"] = "";  // only a portable program uses it
    const ProgramFiles files = DecideProgramFiles(Utf8PathView(c.programDirectory), world.Facts());
    EXPECT_TRUE(files.installed);
    EXPECT_EQ(Text(files.historyFolder), c.history);
    EXPECT_EQ(Text(files.shortcutFolder), c.desktop);
    EXPECT_EQ(Text(files.icon), "quwei");
  }
}

// 保存 makes the history's folder only where it is the user's data folder: a portable
// program's folder that was moved away is not made again, and the save says it is gone.
TEST(SaveInto, MakesTheFolderOnlyWhenInstalled) {
  namespace fs = std::filesystem;
  const quwei::testing::ScratchFolder scratch("quwei-save-into");
  struct Case {
    const char* what;
    bool installed;
    fs::path folder;
    // The reason a failed save must give, or nullopt where the save must succeed.
    std::optional<FailureReason> told;
  } cases[] = {
      {"portable, its folder moved away", false, scratch / "moved", FailureReason::kFolderMissing},
      {"installed, no data folder yet", true, scratch / "share" / "quwei", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFiles files;
    files.installed = c.installed;
    files.historyFolder = Utf8Path(c.folder.string());
    // B0 A1 is 啊 in code page 936. The file checked below holds it as the UTF-8 bytes E5 95 8A,
    // followed by two CR LF pairs that the save adds.
    const std::optional<Failure> failure = SaveInto(files, "\xB0\xA1(1601) ").failure;
    EXPECT_EQ(failure.has_value(), c.told.has_value());
    // The line above has already reported a mismatch; this guard keeps an empty optional from
    // being read.
    if (failure && c.told) {
      EXPECT_EQ(failure->reason, *c.told);
      EXPECT_EQ(failure->path.str(), (c.folder / "allbak.txt").string());  // the file it names
    }
    // Neither folder existed before the save, so one that exists now was made by it. The installed
    // case needs two levels, share and quwei.
    EXPECT_EQ(fs::exists(c.folder), c.installed);
    if (c.installed) {
      // Mode 0700: the history is open to its owner alone.
      EXPECT_EQ(fs::status(c.folder).permissions(), fs::perms::owner_all);
      std::ifstream in(c.folder / "allbak.txt", std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\xE5\x95\x8A(1601) \r\n\r\n");
    }
  }
  // An installed program whose data folder cannot be made (under a read-only mount; root only,
  // since a mode would not stop root): told, and nothing made.
  if (geteuid() == 0) {
    const fs::path mount = scratch / "read-only";
    fs::create_directories(mount);
    if (std::system(
            ("mount -t tmpfs -o ro,size=64k quwei-test '" + mount.string() + "'").c_str()) == 0) {
      ProgramFiles files;
      files.installed = true;
      files.historyFolder = Utf8Path((mount / "share" / "quwei").string());
      const std::optional<Failure> failure = SaveInto(files, "x").failure;
      // Unmounted before the ASSERT below, which leaves the test when it fails and would leave the
      // mount behind in the scratch folder.
      std::system(("umount -l '" + mount.string() + "'").c_str());
      ASSERT_TRUE(failure.has_value());
      EXPECT_EQ(failure->reason, FailureReason::kReadOnly);
      // Here the failure names the folder that could not be made, not allbak.txt inside it as in
      // the portable case.
      EXPECT_EQ(failure->path, *files.historyFolder);
    } else {
      // As root this part has to run, so a mount that fails counts as a test failure and not as a
      // skip.
      ADD_FAILURE() << "root, and no read-only tmpfs could be mounted";
    }
  }
  // No folder known at all (no HOME): told, not silent.
  const std::optional<Failure> unknown = SaveInto(ProgramFiles{.installed = true}, "x").failure;
  ASSERT_TRUE(unknown.has_value());
  // The same reason as for a portable folder that was moved away.
  EXPECT_EQ(unknown->reason, FailureReason::kFolderMissing);
}

TEST(DesktopDirFromUserDirs, ReadsTheLineAsTheShellWould) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  // With /h as the home folder, $HOME/Desktop gives /h/Desktop. Blanks around the = are accepted,
  // a trailing slash is dropped, a backslash escapes a quote, dollar or backslash, and the later
  // of two lines wins. The value must be quoted, closed and absolute after $HOME is replaced;
  // $HOMEX is another name and gives nothing.
  const Case cases[] = {
      {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n",
       "/h/Desktop"},
      {"  XDG_DESKTOP_DIR = \"/abs/d/\"", "/abs/d"},
      {"XDG_DESKTOP_DIR=\"$HOME\"", "/h"},
      {"XDG_DESKTOP_DIR=\"$HOME/a \\\"b\\\" \\$c \\\\d\"", "/h/a \"b\" $c \\d"},
      {"XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DESKTOP_DIR=\"$HOME/two\"", "/h/two"},
      {"XDG_DESKTOP_DIR=\"$HOMEX/d\"", {}},
      {"XDG_DESKTOP_DIR=\"relative/d\"", {}},
      {"XDG_DESKTOP_DIR=\"$HOME/unclosed", {}},
      {"XDG_DESKTOP_DIR=$HOME/unquoted", {}},
      {"#XDG_DESKTOP_DIR=\"$HOME/off\"", {}},
      {"XDG_DESKTOP_DIRS=\"$HOME/other\"", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopDirFromUserDirs(c.text, "/h"), c.expected) << c.text;
}

}  // namespace
}  // namespace quwei::app
