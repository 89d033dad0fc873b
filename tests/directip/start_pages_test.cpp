/*
 * Checks how the game's two start pages are backed up, replaced by a direct-IP page and restored,
 * on real files in a throwaway game folder. A test lays out the folder through the fixture, calls
 * one of the session wrappers, then compares file contents, the folder's exact listing and the
 * flag in readin.ini. The wrappers open a new session per call, so steps are linked only by what
 * is on disk. The expected order is address check, backup, page, and the flag only once the
 * backups are complete. Failures come from scoped file faults or from a directory placed where a
 * file should go.
 */
#include "directip/start_pages.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "session/session.h"
#include "tests/support/file_fault.h"
#include "tests/support/game_fixture.h"

namespace vosk::directip {
namespace {

using vosk::testing::GameFixture;

const std::string kPage1234 = DirectIpPage("1.2.3.4");

// The session's start-page operations on the fixture's folder, one session each.
std::unique_ptr<session::Session> OpenSession(const GameFixture& game) {
  // The session works on the fixture's host folder and has to be opened before it is handed out.
  // Nothing kept in memory by an earlier call can help a later one, just as between two runs of
  // the program.
  auto opened = std::make_unique<session::Session>(MakeFolderInstallation(game.hostFolder()));
  opened->Open();
  return opened;
}
// The session is a temporary that ends with the return statement; the outcome is returned by value
// and outlives it.
session::Session::DirectIpOutcome DirectIp(const GameFixture& game, std::string_view address) {
  return OpenSession(game)->DirectIp(address);
}
// True means that the backup pass ran, not that a file was copied: with a backup already present
// it still returns true.
bool FirstStartBackup(const GameFixture& game) {
  return OpenSession(game)->FirstStartBackup();
}
std::vector<std::string> RestoreStartPages(const GameFixture& game) {
  return OpenSession(game)->RestoreDefault();
}

// Names come back in the spelling stored on disk, so a wrong capital or a leftover temporary file
// fails a comparison. The set makes the directory's order irrelevant.
std::set<std::string> Listing(const GameFixture& game) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(game.HostFile(""))) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Reads key "0" of section [backedup] through the installation's INI function, so the tests see
// the flag by that function's rules for names and blanks.
std::string Flag(const GameFixture& game) {
  return game.installation().ReadIniString("backedup", "0", game.GamePath("readin.ini"));
}

// Whether `path` ends with `suffix`, as the system compares names: on Windows without regard
// to case.
bool EndsWithName(const std::string& path, const std::string& suffix) {
  // Without this check the unsigned subtraction below would wrap for a path shorter than the
  // suffix.
  if (path.size() < suffix.size()) return false;
#ifdef _WIN32
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    // Folds ASCII letters only; other bytes have to match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(path[path.size() - suffix.size() + i]) != lower(suffix[i])) return false;
  }
  return true;
#else
  // Case counts here, so a test must give the spelling that is really written, such as
  // "startup.html" for a page the restore creates.
  return path.ends_with(suffix);
#endif
}

// Fails every write of a file whose name ends with `suffix`, as a full disk would.
class FailWrites : public vosk::testing::ScopedFileFault {
 public:
  explicit FailWrites(std::string suffix)
      : ScopedFileFault([suffix = std::move(suffix)](const FileCallInfo& call) {
          // A nonzero result is the error the file call fails with, and 0 lets it go ahead. Reads
          // of the same file still succeed, and the fault ends with the object's scope.
          return call.writing && EndsWithName(call.file, suffix) ? ENOSPC : 0;
        }) {}
};

// The mask drops the file-type bits and keeps permissions, set-id and sticky bits. EXPECT is used
// because ASSERT cannot return from a function with a value; after a failed stat the zeroed info
// gives 0.
mode_t Mode(const std::string& hostPath) {
  struct stat info {};
  EXPECT_EQ(::stat(hostPath.c_str(), &info), 0) << hostPath;
  return info.st_mode & 07777;
}

TEST(DirectIpPageTest, CreatesAMissingPageAndNeverTheSecondOne) {
  GameFixture game;
  DirectIp(game, " 1.2.3.4 ");
  EXPECT_EQ(game.Read("Startup.htm"), kPage1234);
  // With no page to back up no backup appears, yet the flag file is still written.
  EXPECT_EQ(Listing(game), (std::set<std::string>{"Startup.htm", "readin.ini"}));
}

TEST(DirectIpPageTest, EachCommandReplacesThePageWhole) {
  GameFixture game;
  // The old page is 5002 bytes and the new one 143, so any tail left by writing over it in place
  // would show.
  game.Write("Startup.htm", std::string(5000, 'x') + "\r\n");
  game.Write("Startup.html", "second\r\n");
  DirectIp(game, "255.255.255.255");
  DirectIp(game, "1.2.3.4");
  EXPECT_EQ(game.Read("Startup.htm"), kPage1234);
  EXPECT_EQ(game.Read("Startup.html"), "second\r\n");
}

TEST(DirectIpPageTest, RefusedAddressTouchesNothing) {
  GameFixture game;
  game.Write("Startup.htm", "shipped");
  for (const char* address : {"Server IP here", "", "1.2.3.4.5"}) {
    try {
      DirectIp(game, address);
      ADD_FAILURE() << address << " accepted";
    } catch (const Refusal& refusal) {
      EXPECT_STREQ(refusal.what(), "invalid IP");
    }
  }
  EXPECT_EQ(game.Read("Startup.htm"), "shipped");
  // Neither a backup nor readin.ini exists, so the address was refused before the backup step.
  EXPECT_EQ(Listing(game), (std::set<std::string>{"Startup.htm"}));
}

TEST(DirectIpPageTest, FailedWriteKeepsThePageAndNamesIt) {
  GameFixture game;
  game.Write("Startup.htm", "shipped");
  // The page's rename fails: the checks before it passed, the backup was made.
  vosk::testing::ScopedFileFault fail([](const FileCallInfo& call) {
    // "Startupbak.htm" does not match: its last 11 characters are "rtupbak.htm". The backup's own
    // rename therefore goes through.
    return call.writing && call.call == FileCall::kRename && EndsWithName(call.file, "Startup.htm")
               ? ENOSPC
               : 0;
  });
  try {
    DirectIp(game, "1.2.3.4");
    ADD_FAILURE() << "no failure";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), game.HostFile("Startup.htm"));
    EXPECT_EQ(error.reason(), SystemReason(ENOSPC));
  }
  // The backup made before holds the shipped page and stays; the flag waits for the page.
  EXPECT_EQ(game.Read("Startup.htm"), "shipped");
  EXPECT_EQ(game.Read("Startupbak.htm"), "shipped");
  EXPECT_EQ(Listing(game), (std::set<std::string>{"Startup.htm", "Startupbak.htm"}));
}

TEST(DirectIpPageTest, PageInOtherCapitalsIsReplacedInPlace) {
  GameFixture game;
  game.Write("STARTUP.HTM", "shipped");
  DirectIp(game, "1.2.3.4");
  EXPECT_EQ(game.Read("STARTUP.HTM"), kPage1234);
  // Where names are case-sensitive, a page written under the default spelling would show up here
  // as an extra Startup.htm.
  EXPECT_EQ(Listing(game), (std::set<std::string>{"STARTUP.HTM", "Startupbak.htm", "readin.ini"}));
}

// Pages as shipped, in every line-end form: backup and restore keep them byte for byte.
TEST(BackupRestoreTest, PagesComeBackByteForByte) {
  // The last page needs its explicit length of 22: it contains a NUL, and without the length the
  // string would stop after 15 characters. Its high bytes would reveal any text conversion on the
  // way.
  const std::string pages[] = {
      "<html>\r\n<body>Iron Marsh</body>\r\n</html>\r\n",
      "<html>\n<body>\n</body>\n</html>\n",
      "<html>\r<body>\r</body>\r</html>",
      "",
      std::string("no line end \x81\x9D\xFF\0 after", 22),
  };
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    GameFixture game;
    game.Write("Startup.htm", page);
    // The suffix keeps the two pages different even when the first is empty, so swapped copies are
    // noticed.
    game.Write("Startup.html", page + "second");
    EXPECT_TRUE(FirstStartBackup(game));
    EXPECT_EQ(game.Read("Startupbak.htm"), page);
    EXPECT_EQ(game.Read("Startupbak.html"), page + "second");
    EXPECT_EQ(Flag(game), "yes");

    DirectIp(game, "1.2.3.4");
    game.Write("Startup.html", "changed");
    RestoreStartPages(game);
    EXPECT_EQ(game.Read("Startup.htm"), page);
    EXPECT_EQ(game.Read("Startup.html"), page + "second");
    // Restoring copies the backup and does not move it, so it can be restored again.
    EXPECT_EQ(game.Read("Startupbak.htm"), page);
    EXPECT_EQ(Listing(game), (std::set<std::string>{"Startup.htm", "Startup.html", "Startupbak.htm",
                                                    "Startupbak.html", "readin.ini"}));
  }
}

TEST(BackupRestoreTest, OnlyTheFirstPagePresent) {
  GameFixture game;
  game.Write("Startup.htm", "shipped\r\n");
  FirstStartBackup(game);
  // A missing second page is no failure: the flag is set and no empty backup is made for it.
  EXPECT_EQ(Listing(game), (std::set<std::string>{"Startup.htm", "Startupbak.htm", "readin.ini"}));
  DirectIp(game, "1.2.3.4");
  RestoreStartPages(game);
  EXPECT_EQ(game.Read("Startup.htm"), "shipped\r\n");
  EXPECT_EQ(Listing(game), (std::set<std::string>{"Startup.htm", "Startupbak.htm", "readin.ini"}));
}

TEST(BackupRestoreTest, FlagDecidesWhetherTheBackupRuns) {
  struct Case {
    const char* flagFile;  // nullptr: no readin.ini
    bool runs;
  };
  // Only the exact value "yes" stops the backup. "Yes" does not, although section and key names
  // are matched without regard to case.
  const Case cases[] = {
      {"[backedup]\r\n0=yes\r\n", false},
      {"[BackedUp]\r\n0 = yes\r\n", false},  // names and blanks as the INI functions see them
      {"[backedup]\r\n0=Yes\r\n", true},
      {"[backedup]\r\n0=no\r\n", true},
      {"[other]\r\n0=yes\r\n", true},
      {nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flagFile ? c.flagFile : "no flag file");
    GameFixture game;
    game.Write("Startup.htm", "shipped");
    if (c.flagFile) game.Write("readin.ini", c.flagFile);
    EXPECT_EQ(FirstStartBackup(game), c.runs);
    EXPECT_EQ(game.Has("Startupbak.htm"), c.runs);
    // Holds in every case: a pass that runs replaces "no" or "Yes", and a skipped one leaves "yes"
    // as it was.
    EXPECT_EQ(Flag(game), "yes");
  }
}

TEST(BackupRestoreTest, ExistingBackupsAreKept) {
  // readin.ini was lost after a direct-IP command: the backup is the only shipped copy.
  GameFixture game;
  game.Write("Startupbak.htm", "shipped");
  game.Write("Startup.htm", "direct page");
  game.Write("Startup.html", "second");
  // Copying Startup.htm over the existing backup would lose the shipped page for good. The pass
  // still runs and makes the backup that is missing.
  EXPECT_TRUE(FirstStartBackup(game));
  EXPECT_EQ(game.Read("Startupbak.htm"), "shipped");
  EXPECT_EQ(game.Read("Startupbak.html"), "second");
  EXPECT_EQ(Flag(game), "yes");
}

TEST(BackupRestoreTest, FailedBackupIsReportedAndTriedAgain) {
  GameFixture game;
  game.Write("Startup.htm", "first");
  game.Write("Startup.html", "second");
  {
    FailWrites fail("Startupbak.html");
    try {
      FirstStartBackup(game);
      ADD_FAILURE() << "no failure";
    } catch (const FileError& error) {
      EXPECT_EQ(error.path(), game.HostFile("Startupbak.html"));
      EXPECT_EQ(error.reason(), SystemReason(ENOSPC));
    }
  }
  // The flag must wait for both backups; set now, it would keep the next start from making the
  // second one.
  EXPECT_NE(Flag(game), "yes");
  EXPECT_EQ(Listing(game),
            (std::set<std::string>{"Startup.htm", "Startup.html", "Startupbak.htm"}));

  // The retry keeps the Startupbak.htm of the failed pass and adds only the missing file.
  EXPECT_TRUE(FirstStartBackup(game));
  EXPECT_EQ(game.Read("Startupbak.htm"), "first");
  EXPECT_EQ(game.Read("Startupbak.html"), "second");
  EXPECT_EQ(Flag(game), "yes");
}

TEST(BackupRestoreTest, NamesInOtherCapitalsAreTheSameFiles) {
  GameFixture game;
  game.Write("STARTUP.HTM", "first");
  game.Write("startup.HTML", "second");
  FirstStartBackup(game);
  // New backups get the backup's own spelling.
  EXPECT_EQ(game.Read("Startupbak.htm"), "first");
  EXPECT_EQ(game.Read("Startupbak.html"), "second");

  DirectIp(game, "1.2.3.4");
  EXPECT_EQ(game.Read("STARTUP.HTM"), kPage1234);
  game.Write("startup.HTML", "changed");
  RestoreStartPages(game);
  EXPECT_EQ(game.Read("STARTUP.HTM"), "first");
  EXPECT_EQ(game.Read("startup.HTML"), "second");
  EXPECT_EQ(Listing(game), (std::set<std::string>{"STARTUP.HTM", "startup.HTML", "Startupbak.htm",
                                                  "Startupbak.html", "readin.ini"}));

  // A backup in other capitals counts as present and is kept.
  GameFixture other;
  other.Write("Startup.htm", "direct page");
  other.Write("STARTUPBAK.HTM", "shipped");
  FirstStartBackup(other);
  EXPECT_EQ(other.Read("STARTUPBAK.HTM"), "shipped");
  EXPECT_EQ(Listing(other).count("Startupbak.htm"), 0u);
}

TEST(BackupRestoreTest, RestoreSkipsMissingBackupsSilently) {
  GameFixture game;
  game.Write("readin.ini", "[backedup]\r\n0=yes\r\n");
  game.Write("Startup.htm", kPage1234);
  // The flag stops the backup, so the restore finds nothing to copy and the direct-IP page stays.
  EXPECT_FALSE(FirstStartBackup(game));
  RestoreStartPages(game);
  EXPECT_EQ(game.Read("Startup.htm"), kPage1234);
  EXPECT_EQ(Listing(game), (std::set<std::string>{"Startup.htm", "readin.ini"}));

  // A missing start page is created from its backup under the restore's spelling.
  GameFixture empty;
  empty.Write("Startupbak.html", "second");
  RestoreStartPages(empty);
  EXPECT_EQ(empty.Read("startup.html"), "second");
  EXPECT_EQ(Listing(empty), (std::set<std::string>{"Startupbak.html", "startup.html"}));
}

TEST(BackupRestoreTest, FailedRestoreLeavesBothPagesAsTheyWere) {
  GameFixture game;
  game.Write("Startupbak.htm", "first");
  game.Write("Startupbak.html", "second");
  game.Write("Startup.htm", kPage1234);
  game.Write("Startup.html", "changed");
  {
    // The fault does not match Startup.htm, so that page can still be put back while the fault is
    // in force.
    FailWrites fail("Startup.html");
    EXPECT_THROW(RestoreStartPages(game), FileError);
  }
  EXPECT_EQ(game.Read("Startup.htm"), kPage1234);
  EXPECT_EQ(game.Read("Startup.html"), "changed");

  // A page that did not exist before is removed again.
  GameFixture fresh;
  fresh.Write("Startupbak.htm", "first");
  fresh.Write("Startupbak.html", "second");
  {
    // Lower case, because the restore creates a missing page under this spelling and the suffix is
    // compared exactly outside Windows.
    FailWrites fail("startup.html");
    EXPECT_THROW(RestoreStartPages(fresh), FileError);
  }
  EXPECT_EQ(Listing(fresh), (std::set<std::string>{"Startupbak.htm", "Startupbak.html"}));
}

// Backups and restored pages are copies: a page only its owner may read stays so.
TEST(BackupRestoreTest, CopiesKeepTheSourcesMode) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX modes";
#endif
  // Each mode differs from the 0644 a new file gets under the common umask 022, so a copy that
  // ignored its source's mode would fail.
  for (const mode_t mode : {0600, 0640, 0755}) {
    SCOPED_TRACE(mode);
    GameFixture game;
    game.Write("Startup.htm", "shipped");
    game.Write("Startup.html", "second");
    ::chmod(game.HostFile("Startup.htm").c_str(), mode);
    ::chmod(game.HostFile("Startup.html").c_str(), mode);
    FirstStartBackup(game);
    EXPECT_EQ(Mode(game.HostFile("Startupbak.htm")), mode);
    EXPECT_EQ(Mode(game.HostFile("Startupbak.html")), mode);

    // With the page gone, the mode of the restored one can come only from the backup.
    std::filesystem::remove(game.HostFile("Startup.html"));
    RestoreStartPages(game);
    EXPECT_EQ(Mode(game.HostFile("startup.html")), mode);
    EXPECT_EQ(game.Read("startup.html"), "second");
  }
}

// "Direct IP" writes Startup.htm alone, so it needs Startup.htm's backup and nothing else.
TEST(DirectIpTest, ASecondPageThatCannotBeBackedUpOnlyWarns) {
  GameFixture game;
  game.Write("Startup.htm", "shipped");
  game.Write("Startup.html", "second");
  // A directory under the backup's name makes that write fail with EISDIR on every run, until it
  // is removed below.
  std::filesystem::create_directory(game.HostFile("Startupbak.html"));

  for (int run = 0; run < 2; ++run) {  // the next run tries that backup again
    const session::Session::DirectIpOutcome outcome = DirectIp(game, "1.2.3.4");
    EXPECT_EQ(game.Read("Startup.htm"), kPage1234);
    // In the second run Startup.htm already holds the direct-IP page. The pass runs again as the
    // flag is unset, but it must not copy that page over the shipped one.
    EXPECT_EQ(game.Read("Startupbak.htm"), "shipped");
    EXPECT_NE(Flag(game), "yes");
    EXPECT_EQ(outcome.flagWarning, "");
    EXPECT_EQ(
        outcome.backupWarnings,
        std::vector<std::string>{"Startupbak.html was not made: Cannot write " +
                                 game.HostFile("Startupbak.html") + ": " + SystemReason(EISDIR)});
  }
  EXPECT_EQ(game.Read("Startup.html"), "second");

  // Once the backup can be made, it is, and the flag is set.
  std::filesystem::remove(game.HostFile("Startupbak.html"));
  EXPECT_TRUE(DirectIp(game, "255.255.255.255").backupWarnings.empty());
  EXPECT_EQ(game.Read("Startupbak.html"), "second");
  EXPECT_EQ(game.Read("Startupbak.htm"), "shipped");
  EXPECT_EQ(Flag(game), "yes");
  EXPECT_EQ(game.Read("Startup.htm"), DirectIpPage("255.255.255.255"));
}

TEST(DirectIpTest, TheFirstPageIsNotReplacedBeforeItIsBackedUp) {
  GameFixture game;
  game.Write("Startup.htm", "shipped");
  game.Write("Startup.html", "second");
  {
    // This does not match "Startupbak.html", yet the listing below lacks that file too: a failed
    // first backup ends the command, where a failed second one only warns.
    FailWrites fail("Startupbak.htm");
    try {
      DirectIp(game, "1.2.3.4");
      ADD_FAILURE() << "no failure";
    } catch (const FileError& error) {
      EXPECT_EQ(error.path(), game.HostFile("Startupbak.htm"));
      EXPECT_EQ(error.reason(), SystemReason(ENOSPC));
    }
  }
  EXPECT_EQ(game.Read("Startup.htm"), "shipped");
  EXPECT_EQ(Listing(game), (std::set<std::string>{"Startup.htm", "Startup.html"}));
}

TEST(DirectIpTest, BacksUpOnceAndRefusesBeforeTouchingAnything) {
  GameFixture game;
  game.Write("Startup.htm", "shipped");
  // A tab is not among the blanks the address check accepts, unlike the spaces in the call below.
  EXPECT_THROW(DirectIp(game, "\t1.2.3.4"), Refusal);
  EXPECT_EQ(Listing(game), (std::set<std::string>{"Startup.htm"}));

  EXPECT_TRUE(DirectIp(game, " 1.2.3.4 ").backupWarnings.empty());
  EXPECT_EQ(game.Read("Startup.htm"), kPage1234);
  EXPECT_EQ(game.Read("Startupbak.htm"), "shipped");
  EXPECT_EQ(Flag(game), "yes");

  // With the flag set the backup is never made again, even when it is gone.
  std::filesystem::remove(game.HostFile("Startupbak.htm"));
  // Startup.htm holds a direct-IP page by now, so a backup made here would pass it off as the
  // shipped one.
  EXPECT_TRUE(DirectIp(game, "255.255.255.255").backupWarnings.empty());
  EXPECT_EQ(Listing(game), (std::set<std::string>{"Startup.htm", "readin.ini"}));
}

}  // namespace
}  // namespace vosk::directip
