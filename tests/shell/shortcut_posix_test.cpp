// The Linux shortcut: a desktop launcher, checked by Debian's validator and started by GLib's
// launcher, as a desktop would start it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/scratch_folder.h"
#include "shell/shortcut.h"

namespace quwei::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that is missing or cannot be opened reads as an empty string, without an error. The wait
// for the started program's mark relies on that.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted, because directory_iterator gives entries in no fixed order. Hidden files are listed too,
// so a temporary file left behind makes a comparison fail.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A word for sh, in single quotes.
std::string ShellWord(const std::string& text) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the word, adds an
  // escaped quote and opens the word again: a'b becomes 'a'\''b'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The command's exit status and what it printed on both streams.
std::pair<int, std::string> RunCommand(const std::string& command) {
  // The exit status is -1 when no pipe could be opened or the shell did not exit normally, so it
  // never looks like the 0 of a success.
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {-1, out};
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose waits for the command and returns a wait status, from which the exit code has to be
  // extracted. The pipe is read to its end first, so the command cannot block on a full pipe.
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Only looks the tool up through the shell; the tool itself is not run.
bool Have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

class PosixShortcut : public ::testing::Test {
 protected:
  void TearDown() override {
    // Tests take the folder's rights away; it must be removable again.
    std::error_code ignored;
    // The overload with an error code does not throw, so a failure here cannot end the test run.
    // Rights are added to those already there, and only on the folder itself, not on what is in
    // it.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  quwei::testing::ScratchFolder scratch_{"quwei-shell"};
  // Initialized from scratch_, so it must stay declared after it: members are initialized in the
  // order of their declaration.
  const fs::path dir_ = scratch_.path();
};

TEST_F(PosixShortcut, WritesAnExecutableLauncher) {
  const fs::path file = dir_ / "MorvaneVer1.0.desktop";
  ASSERT_EQ(SaveShortcutFile(lookup::Utf8PathView(file.string()),
                             {.target = lookup::Utf8PathView("/opt/quwei/bin/quwei"),
                              .icon = lookup::Utf8PathView("quwei")}),
            lookup::FailureReason::kNone);
  // The whole text is compared, so the order of the keys counts as well. Name is the file name
  // without its last extension only: the dot in "1.0" stays.
  EXPECT_EQ(ReadFile(file),
            "[Desktop Entry]\nType=Application\nName=MorvaneVer1.0\n"
            "Exec=\"/opt/quwei/bin/quwei\"\nIcon=quwei\nTerminal=false\n");
  struct stat st = {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask drops the file type but keeps the set-id and sticky bits, so those must be clear too.
  EXPECT_EQ(st.st_mode & 07777, 0755u);  // whatever the umask
  // The launcher is the sole entry: no temporary file is left after a success either.
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"MorvaneVer1.0.desktop"});
}

TEST_F(PosixShortcut, WritingAgainReplacesTheFileAndANameWithoutADotGetsDesktop) {
  const fs::path file = dir_ / "MorvaneVer1.0.desktop";
  ASSERT_EQ(SaveShortcutFile(lookup::Utf8PathView(file.string()),
                             {.target = lookup::Utf8PathView("/opt/old/quwei")}),
            lookup::FailureReason::kNone);
  ASSERT_EQ(SaveShortcutFile(lookup::Utf8PathView(file.string()),
                             {.target = lookup::Utf8PathView("/opt/new/quwei")}),
            lookup::FailureReason::kNone);
  // Only the new target's line is looked for; that there is still one launcher of this name shows
  // in the listing below.
  EXPECT_NE(ReadFile(file).find("Exec=\"/opt/new/quwei\""), std::string::npos);
  // "quwei" has no dot, so the extension is added and the file becomes quwei.desktop.
  ASSERT_EQ(SaveShortcutFile(lookup::Utf8PathView((dir_ / "quwei").string()),
                             {.target = lookup::Utf8PathView("/opt/quwei")}),
            lookup::FailureReason::kNone);
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"MorvaneVer1.0.desktop", "quwei.desktop"}));
}

TEST_F(PosixShortcut, ATargetThatIsNotUtf8WritesNothing) {
  // 0xC7 opens a two-byte UTF-8 sequence, but 0xF8 is no continuation byte, so the target is
  // malformed. The file name itself is fine, which leaves the target as the only reason to refuse.
  EXPECT_EQ(SaveShortcutFile(lookup::Utf8PathView((dir_ / "a.desktop").string()),
                             {.target = lookup::Utf8PathView("/opt/\xC7\xF8/q")}),
            lookup::FailureReason::kNotInShortcut);
  EXPECT_TRUE(Names(dir_).empty());
}

// A write that fails half-way (here: the file-size limit cuts it off) leaves the old launcher as
// it was and no temporary file behind.
TEST_F(PosixShortcut, AFailedWriteLeavesTheOldFileWhole) {
  const fs::path file = dir_ / "MorvaneVer1.0.desktop";
  ASSERT_EQ(SaveShortcutFile(lookup::Utf8PathView(file.string()),
                             {.target = lookup::Utf8PathView("/opt/quwei/quwei")}),
            lookup::FailureReason::kNone);
  const std::string before = ReadFile(file);

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Passing the size limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write return an error instead, so it has to be set before the limit is lowered.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered; the hard one stays, so the old value can be put back without
  // root. The target alone has 1005 bytes, far over 200, so its launcher cannot fit.
  small.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string longTarget = "/opt/" + std::string(1000, 'd');
  // The result is only stored here and checked after the limit is lifted. The limit holds for the
  // whole process, so a failure message written to a log file could run into it as well.
  const bool written = SaveShortcutFile(lookup::Utf8PathView(file.string()),
                                        {.target = lookup::Utf8PathView(longTarget)}) ==
                       lookup::FailureReason::kNone;
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  // Compared with the text read before the failed write, so a launcher that was cut short or
  // emptied would show.
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"MorvaneVer1.0.desktop"});
}

TEST_F(PosixShortcut, AFolderThatCannotBeWrittenGetsNothing) {
  ASSERT_TRUE(std::ofstream(dir_ / "plain-file").good());
  EXPECT_NE(SaveShortcutFile(lookup::Utf8PathView((dir_ / "missing" / "a.desktop").string()),
                             {.target = lookup::Utf8PathView("/q")}),
            lookup::FailureReason::kNone);
  // Here the parent exists but is a regular file, so nothing can be created below it.
  EXPECT_NE(SaveShortcutFile(lookup::Utf8PathView((dir_ / "plain-file" / "a.desktop").string()),
                             {.target = lookup::Utf8PathView("/q")}),
            lookup::FailureReason::kNone);
  // A folder already has the launcher's own name. It must be neither replaced nor written into,
  // which the listing and the emptiness check below confirm.
  fs::create_directory(dir_ / "a-folder.desktop");
  EXPECT_NE(SaveShortcutFile(lookup::Utf8PathView((dir_ / "a-folder.desktop").string()),
                             {.target = lookup::Utf8PathView("/q")}),
            lookup::FailureReason::kNone);
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"a-folder.desktop", "plain-file"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "a-folder.desktop"));
  // /proc takes no new files, not even from root.
  EXPECT_NE(SaveShortcutFile(lookup::Utf8PathView("/proc/MorvaneVer1.0.desktop"),
                             {.target = lookup::Utf8PathView("/q")}),
            lookup::FailureReason::kNone);
  // Root is not held back by permission bits, so for root the write would succeed and the check
  // would mean nothing.
  if (geteuid() != 0) {
    fs::create_directory(dir_ / "ro");
    // Read and execute still allow the folder to be listed and entered; only creating entries is
    // refused.
    fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_NE(SaveShortcutFile(lookup::Utf8PathView((dir_ / "ro" / "a.desktop").string()),
                               {.target = lookup::Utf8PathView("/q")}),
              lookup::FailureReason::kNone);
    fs::permissions(dir_ / "ro", fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(dir_ / "ro"));
  }
}

// A small file system of its own at `at` (root only): a tmpfs of `kib` KiB, read-only if asked.
// Gone with the object.
class Mount {
 public:
  // Does not throw when mounting fails: the outcome is kept for mounted(), which a test must check
  // first, or it would write into the plain folder below. For example, 64 KiB read-only gives the
  // options "size=64k,ro".
  Mount(const fs::path& at, int kib, bool readOnly) : at_(at) {
    fs::create_directories(at);
    const std::string options = "size=" + std::to_string(kib) + "k" + (readOnly ? ",ro" : "");
    // The user check comes first, so without root no mount command is run at all.
    mounted_ = geteuid() == 0 && std::system(("mount -t tmpfs -o " + options + " quwei-test " +
                                              ShellWord(at) + " 2>/dev/null")
                                                 .c_str()) == 0;
  }
  ~Mount() {
    // The lazy form detaches the file system at once even if something in it is still open. It is
    // run only for a mount that succeeded, so nothing else at that path is ever unmounted.
    if (mounted_) std::system(("umount -l " + ShellWord(at_)).c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

// Why a launcher was not written, for each way its writing fails; the folder is left as it was.
TEST_F(PosixShortcut, AFailedWriteSaysWhy) {
  ASSERT_TRUE(std::ofstream(dir_ / "plain-file").good());
  fs::create_directory(dir_ / "a-folder.desktop");
  struct Case {
    const char* what;
    fs::path file;
    std::string target;
    lookup::FailureReason error;
  } cases[] = {
      {"a folder that is missing", dir_ / "missing" / "a.desktop", "/q",
       lookup::FailureReason::kFolderMissing},
      {"a file where the folder should be", dir_ / "plain-file" / "a.desktop", "/q",
       lookup::FailureReason::kFolderMissing},
      {"a folder of the launcher's name", dir_ / "a-folder.desktop", "/q",
       lookup::FailureReason::kFolderNotWritable},
      {"a target that is not UTF-8", dir_ / "b.desktop", "/opt/\xC7\xF8/q",
       lookup::FailureReason::kNotInShortcut},
  };
  // These cases need no special rights, so they run for every user. A missing parent and a parent
  // that is a file give the same reason; a folder in the launcher's place counts as not writable.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SaveShortcutFile(lookup::Utf8PathView(c.file.string()),
                               {.target = lookup::Utf8PathView(c.target)}),
              c.error);
  }
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"a-folder.desktop", "plain-file"}));

  // GTEST_SKIP returns from the test, so everything below runs as root only, while the checks
  // above have already been made.
  if (geteuid() != 0) GTEST_SKIP() << "a read-only and a full file system need mounts (root)";
  {
    // The inner block ends the mount before the next one starts, and both are gone before the
    // fixture removes the scratch folder.
    const Mount readOnly(dir_ / "ro", 64, true);
    ASSERT_TRUE(readOnly.mounted());
    EXPECT_EQ(SaveShortcutFile(lookup::Utf8PathView((dir_ / "ro" / "a.desktop").string()),
                               {.target = lookup::Utf8PathView("/q")}),
              lookup::FailureReason::kFolderNotWritable);
  }
  {
    const Mount full(dir_ / "full", 16, false);
    ASSERT_TRUE(full.mounted());
    // Fill it to the last block.
    std::ofstream(dir_ / "full" / "filler") << std::string(16 * 1024, 'x');
    EXPECT_EQ(SaveShortcutFile(lookup::Utf8PathView((dir_ / "full" / "a.desktop").string()),
                               {.target = lookup::Utf8PathView("/q")}),
              lookup::FailureReason::kDiskFull);
    // Only the filler is left: a launcher or temporary file begun on the full file system has been
    // removed again.
    EXPECT_EQ(Names(dir_ / "full"), std::vector<std::string>{"filler"});
  }
}

// CreateShortcut names the file it could not write by its full path, beside the executable when
// it was to go to the current directory; a target that cannot go in, by the target.
TEST_F(PosixShortcut, CreateShortcutNamesWhatItCouldNotWrite) {
  const fs::path before = fs::current_path();
  // The first call names no folder, so it would write to the current directory; if it wrongly
  // succeeded, the file would land in the scratch folder.
  fs::current_path(dir_);
  const ShortcutOutcome notUtf8 =
      CreateShortcut(lookup::Utf8PathView("/opt/\xC7\xF8"), lookup::Utf8PathView("quwei"));
  const ShortcutOutcome missing =
      CreateShortcut(lookup::Utf8PathView("/opt/quwei"), lookup::Utf8PathView("quwei"),
                     lookup::Utf8PathView((dir_ / "gone").string()));
  // Restored before the checks, so that a failing one cannot leave the process in a folder about
  // to be removed.
  fs::current_path(before);
  EXPECT_EQ(notUtf8.error, lookup::FailureReason::kNotInShortcut);
  // The target is reported here, folder, slash and program name joined, with its malformed bytes
  // unchanged. In the case below it is the launcher's path with its default name.
  EXPECT_EQ(notUtf8.path.str(), "/opt/\xC7\xF8/quwei");
  EXPECT_EQ(missing.error, lookup::FailureReason::kFolderMissing);
  EXPECT_EQ(missing.path.str(), (dir_ / "gone" / "MorvaneVer1.0.desktop").string());
  fs::create_directory(dir_ / "ro");
  // The folder stays read-only to the end. It can still be removed, since it is empty and removing
  // it takes write rights on its parent.
  fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  if (geteuid() != 0) {
    const ShortcutOutcome readOnly =
        CreateShortcut(lookup::Utf8PathView("/opt/quwei"), lookup::Utf8PathView("quwei"),
                       lookup::Utf8PathView((dir_ / "ro").string()));
    EXPECT_EQ(readOnly.error, lookup::FailureReason::kFolderNotWritable);
  }
  // The same call with a folder that can be written succeeds, so the failures above come from the
  // folder and not from the other arguments.
  EXPECT_TRUE(CreateShortcut(lookup::Utf8PathView("/opt/quwei"), lookup::Utf8PathView("quwei"),
                             lookup::Utf8PathView(dir_.string()))
                  .ok());
}

TEST_F(PosixShortcut, CreateShortcutWritesIntoTheFolderOrTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  CreateShortcut(lookup::Utf8PathView("/opt/quwei"),
                 lookup::Utf8PathView("quwei"));  // no folder: the current directory
  CreateShortcut(
      lookup::Utf8PathView(""), lookup::Utf8PathView("quwei"),
      lookup::Utf8PathView((dir_ / "sub").string()));  // a folder that is missing: nothing
  // The same folder now exists, so this call can write where the one before could not.
  fs::create_directory(dir_ / "sub");
  CreateShortcut(lookup::Utf8PathView(""), lookup::Utf8PathView("quwei"),
                 lookup::Utf8PathView((dir_ / "sub").string()),
                 lookup::Utf8PathView("/opt/quwei/quwei.png"));
  fs::current_path(before);
  EXPECT_NE(ReadFile(dir_ / "MorvaneVer1.0.desktop").find("Exec=\"/opt/quwei/quwei\"\n"),
            std::string::npos);
  const std::string sub = ReadFile(dir_ / "sub" / "MorvaneVer1.0.desktop");
  // An empty program folder joined with "/" and the name gives "/quwei". The line end in the
  // search makes sure that nothing follows the closing quote.
  EXPECT_NE(sub.find("Exec=\"/quwei\"\n"), std::string::npos) << sub;  // the root folder
  EXPECT_NE(sub.find("Icon=/opt/quwei/quwei.png\n"), std::string::npos) << sub;
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"MorvaneVer1.0.desktop", "sub"}));
}

// For folders whose names need every kind of quoting, the launcher passes desktop-file-validate
// and GLib's launcher starts the program through it: the program (a script here) records the
// path it was started as.
TEST_F(PosixShortcut, ValidatorAcceptsAndGioStartsLaunchersInAwkwardFolders) {
  // Fails instead of skipping, so a machine without the tools cannot pass as if the launchers had
  // been checked.
  if (!Have("desktop-file-validate") || !Have("gio")) {
    FAIL() << "desktop-file-validate (desktop-file-utils) or gio (libglib2.0-bin) is missing; "
              "run scripts/setup";
  }
  // An Exec value has its own rules: the double quote, backslash, dollar sign and backtick need
  // escaping inside quotes, and a percent sign starts a field code. In "per%cent%f" both %c and %f
  // are such codes, so each percent sign must be doubled to stay in the path.
  const std::string names[] = {
      "two words",
      "double\"quote",
      "single'quote",
      "dollar$HOME",
      "back\\slash",
      "per%cent%f",
      "back`tick`",
      "\xE5\x8C\xBA\xE4\xBD\x8D\xE7\xA0\x81 \xE4\xB8\xAD",
      "semi;colon&amp|pipe<>*?#~()",
  };
  const fs::path mark = dir_ / "started";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path folder = dir_ / name;
    ASSERT_TRUE(fs::create_directory(folder));
    const fs::path program = folder / "quwei";
    // The script writes its own path to the file named by the environment variable. The temporary
    // stream closes the script here, before it is launched; a file still open for writing cannot
    // be executed.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$0\" > \"$QUWEI_TEST_MARK\"\n";
    fs::permissions(program, fs::perms::owner_all);
    // Without this, the wait below would find the previous folder's mark and end at once.
    fs::remove(mark);

    CreateShortcut(lookup::Utf8PathView(folder.string()), lookup::Utf8PathView("quwei"),
                   lookup::Utf8PathView(folder.string()));
    const fs::path launcher = folder / "MorvaneVer1.0.desktop";
    ASSERT_TRUE(fs::exists(launcher));

    const auto [validateStatus, validateOutput] =
        RunCommand("desktop-file-validate " + ShellWord(launcher));
    EXPECT_EQ(validateStatus, 0) << validateOutput;
    // The validator can print hints or warnings and still exit with 0, so its output must be empty
    // as well.
    EXPECT_EQ(validateOutput, "") << ReadFile(launcher);

    // The variable is set for this one command and reaches the script through the environment gio
    // hands on.
    const auto [gioStatus, gioOutput] =
        RunCommand("QUWEI_TEST_MARK=" + ShellWord(mark) + " gio launch " + ShellWord(launcher));
    EXPECT_EQ(gioStatus, 0) << gioOutput;
    // The program may still be running when gio returns, so the mark is polled every 20 ms for at
    // most 10 seconds. If it never appears, the comparison below fails with an empty string and
    // prints the launcher.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (ReadFile(mark).empty() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(ReadFile(mark), program.string()) << ReadFile(launcher);
  }
}

}  // namespace
}  // namespace quwei::shell
