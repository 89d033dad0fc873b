/*
 * Runs the token, direct-ip and restore commands in a game folder built for each test, and checks
 * the exit status, the message and the files left behind. Within a test, one run hands over to the
 * next through that folder alone: the start pages, their backups and the flag in readin.ini. Where
 * a file call has to fail, a hook gets the details of the call and returns an errno value to fail
 * it with, or 0 to let it through. The hook must cover just the run that is meant to fail, because
 * the checks and the runs after it need the files to work again.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

#include "cli/cli.h"
#include "directip/start_pages.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "tests/support/file_fault.h"
#include "tests/support/game_fixture.h"
#include "tests/support/run_cli.h"

namespace vosk::cli {
namespace {

using vosk::testing::GameFixture;

using vosk::testing::CliRun;

CliRun RunIn(const GameFixture& game, std::vector<std::string> words) {
  return vosk::testing::RunCliInGame(game, std::move(words));
}

TEST(DirectIpCliTest, TokenPrintsTheTokenOrRefuses) {
  GameFixture game;
  // The blanks around the address are part of the test: they must not make it invalid.
  CliRun run = RunIn(game, {"token", " 1.2.3.4 "});
  EXPECT_EQ(run.status, kExitDone);
  EXPECT_EQ(run.out, "NK=eedghhgXVRUYWSZniijlk&CK=&\n");

  run = RunIn(game, {"token", "Server IP here"});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "voskedit-cli: invalid IP\n");

  // Too few words, too many words, and a word after a command that takes none are usage errors, a
  // different status from an address that is there but wrong.
  EXPECT_EQ(RunIn(game, {"token"}).status, kExitUsage);
  EXPECT_EQ(RunIn(game, {"token", "1.2.3.4", "5.6.7.8"}).status, kExitUsage);
  EXPECT_EQ(RunIn(game, {"restore", "x"}).status, kExitUsage);
}

TEST(DirectIpCliTest, DirectIpBacksUpFirstThenRestoreBringsThePageBack) {
  GameFixture game;
  const std::string shipped = "<html>\n<body>Iron Marsh</body>\n</html>";
  game.Write("Startup.htm", shipped);

  EXPECT_EQ(RunIn(game, {"direct-ip", "192.168.0.1"}).status, kExitDone);
  EXPECT_EQ(game.Read("Startupbak.htm"), shipped);
  EXPECT_EQ(game.Read("Startup.htm"), directip::DirectIpPage("192.168.0.1"));
  // The flag is key "0" in section [backedup]. The "yes" appears only after the first successful
  // run; the next run relies on it.
  EXPECT_EQ(game.installation().ReadIniString("backedup", "0", game.GamePath("readin.ini")), "yes");

  // The second command finds the flag and keeps the backup of the shipped page.
  EXPECT_EQ(RunIn(game, {"direct-ip", "1.2.3.4"}).status, kExitDone);
  EXPECT_EQ(game.Read("Startup.htm"), directip::DirectIpPage("1.2.3.4"));
  EXPECT_EQ(game.Read("Startupbak.htm"), shipped);

  const CliRun run = RunIn(game, {"restore"});
  EXPECT_EQ(run.status, kExitDone);
  // Joining the two streams lets one comparison show that both are empty.
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(game.Read("Startup.htm"), shipped);
}

TEST(DirectIpCliTest, RefusedAddressMakesNoBackupEither) {
  GameFixture game;
  game.Write("Startup.htm", "shipped");
  // 256 is one more than an address part can hold, so the address is refused. The missing backup
  // and flag below show that this happens before any file is made.
  const CliRun run = RunIn(game, {"direct-ip", "256.0.0.1"});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.err, "voskedit-cli: invalid IP\n");
  EXPECT_FALSE(game.Has("Startupbak.htm"));
  EXPECT_FALSE(game.Has("readin.ini"));
}

TEST(DirectIpCliTest, FailedBackupLeavesTheShippedPageInPlace) {
  GameFixture game;
  game.Write("Startup.htm", "shipped");
  // The match is on the end of the name: "Startupbak.html" does not end with "Startupbak.htm", so
  // a backup of the second page would not be hit.
  SetFileFaultForTesting([](const FileCallInfo& call) {
    return call.writing && call.file.ends_with("Startupbak.htm") ? ENOSPC : 0;
  });
  const CliRun run = RunIn(game, {"direct-ip", "1.2.3.4"});
  // This hook has no scope object to remove it, so it has to be cleared by hand before the folder
  // is looked at and before another test runs.
  SetFileFaultForTesting({});
  EXPECT_EQ(run.status, kExitFile);
  EXPECT_NE(run.err.find(game.HostFile("Startupbak.htm")), std::string::npos) << run.err;
  // Without its backup the page must not be replaced, since the shipped text would then exist
  // nowhere.
  EXPECT_EQ(game.Read("Startup.htm"), "shipped");
  EXPECT_FALSE(game.Has("Startupbak.htm"));
}

// Whatever stands in Startup.htm's place, the shipped page is never lost: a path that is there
// but cannot be replaced stops the command before anything is made (no backup, no flag), so the
// run after it, with the page a file again, still backs it up first.
TEST(DirectIpCliTest, APageThatCannotBeReplacedMakesNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs, links and devices";
#else
  namespace fs = std::filesystem;
  // One way for Startup.htm to be irreplaceable. The reason is the text expected after "path: " in
  // the message; readOnly switches on the hook in the loop, for the case that the folder alone
  // cannot set up.
  struct Case {
    const char* name;
    std::function<void(const GameFixture&)> arrange;
    std::string reason;
    bool readOnly = false;
  };
  const Case cases[] = {
      {"fifo",
       [](const GameFixture& game) {
         // ASSERT_EQ returns from this lambda only, and needs it to return void; the loop goes on
         // with the case.
         ASSERT_EQ(::mkfifo(game.HostFile("Startup.htm").c_str(), 0644), 0);
       },
       "not a regular file"},
      {"folder",
       [](const GameFixture& game) { fs::create_directory(game.HostFile("Startup.htm")); },
       SystemReason(EISDIR)},
      {"link loop",
       [](const GameFixture& game) {
         // The two links point at each other, so following either one never reaches a file and the
         // system gives ELOOP.
         fs::create_symlink(game.HostFile("loop"), game.HostFile("Startup.htm"));
         fs::create_symlink(game.HostFile("Startup.htm"), game.HostFile("loop"));
       },
       SystemReason(ELOOP)},
      {"link to /dev/zero",
       [](const GameFixture& game) {
         // A link to a device: it resolves without error, yet what it leads to is no regular file,
         // so the reason is the same as for the FIFO.
         fs::create_symlink("/dev/zero", game.HostFile("Startup.htm"));
       },
       "not a regular file"},
      {"read-only", [](const GameFixture& game) { game.Write("Startup.htm", "shipped"); },
       SystemReason(EACCES), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFixture game;
    // This page could be backed up without trouble. That Startupbak.html is still missing after
    // the run shows that Startup.htm is checked before any backup starts.
    game.Write("Startup.html", "second");
    c.arrange(game);
    const std::string page = game.HostFile("Startup.htm");
    CliRun run;
    {
      // As a page the user may not write (the tests may run as root, who may).
      vosk::testing::ScopedFileFault readOnly([&](const FileCallInfo& call) {
        // Reading the page is still allowed, so a command that tried to write only after making
        // its backups would leave them behind and fail the checks below.
        return c.readOnly && call.writing && call.path == page &&
                       (call.call == FileCall::kAccess || call.call == FileCall::kOpen)
                   ? EACCES
                   : 0;
      });
      run = RunIn(game, {"direct-ip", "1.2.3.4"});
    }
    EXPECT_EQ(run.status, kExitFile);
    EXPECT_NE(run.err.find(page + ": " + c.reason), std::string::npos) << run.err;
    EXPECT_FALSE(game.Has("Startupbak.htm"));
    EXPECT_FALSE(game.Has("Startupbak.html"));
    EXPECT_FALSE(game.Has("readin.ini"));

    // remove takes away the link itself and not its target, and also deletes a FIFO or an empty
    // folder, so it serves each case.
    fs::remove(page);
    game.Write("Startup.htm", "shipped");
    EXPECT_EQ(RunIn(game, {"direct-ip", "1.2.3.4"}).status, kExitDone);
    EXPECT_EQ(game.Read("Startupbak.htm"), "shipped");
    EXPECT_EQ(game.Read("Startupbak.html"), "second");
    EXPECT_EQ(game.Read("Startup.htm"), directip::DirectIpPage("1.2.3.4"));
  }
#endif
}

// The page is written even when the flag cannot be: the command says so, naming readin.ini,
// and the next run (the backups there) sets it.
TEST(DirectIpCliTest, AFlagThatCannotBeWrittenIsAWarning) {
  GameFixture game;
  game.Write("Startup.htm", "shipped");
  const std::string flag = game.HostFile("readin.ini");
  CliRun run;
  {
    // The hook is aimed at readin.ini alone; the page and its backup are written as usual.
    vosk::testing::ScopedFileFault full(vosk::testing::FailWrites(ENOSPC, flag));
    run = RunIn(game, {"direct-ip", "1.2.3.4"});
  }
  EXPECT_EQ(run.status, kExitDone);
  EXPECT_EQ(run.err, "voskedit-cli: readin.ini was not written: Cannot write " + flag + ": " +
                         SystemReason(ENOSPC) + "\n");
  EXPECT_EQ(game.Read("Startup.htm"), directip::DirectIpPage("1.2.3.4"));
  EXPECT_EQ(game.Read("Startupbak.htm"), "shipped");
  EXPECT_FALSE(game.Has("readin.ini"));

  // Startup.htm now holds the generated page and the flag is not set. The run must notice the
  // backup that is there and keep it, or "shipped" would be overwritten with the generated page.
  run = RunIn(game, {"direct-ip", "1.2.3.4"});
  EXPECT_EQ(run.status, kExitDone);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(game.Read("Startupbak.htm"), "shipped");
  EXPECT_EQ(game.installation().ReadIniString("backedup", "0", game.GamePath("readin.ini")), "yes");
}

// A game folder that cannot be listed is an error naming it: nothing is made in it, least of
// all a page under the restore's own spelling.
TEST(DirectIpCliTest, AFolderThatCannotBeListedIsAnError) {
  for (const char* command : {"restore", "direct-ip"}) {
    SCOPED_TRACE(command);
    GameFixture game;
    // The state after an earlier direct-ip, but without the flag file: a restore that got through
    // would change Startup.htm to "shipped".
    game.Write("Startup.htm", directip::DirectIpPage("1.2.3.4"));
    game.Write("Startupbak.htm", "shipped");
    const std::string folder = game.installation().HostPath(game.gameFolder());
    CliRun run;
    {
      vosk::testing::ScopedFileFault eio([&](const FileCallInfo& call) {
        return call.call == FileCall::kList && call.file == folder ? EIO : 0;
      });
      std::vector<std::string> words = {command};
      // The address differs from the one in the page, so a page written in spite of the error
      // would show. Without an address the run would end as a usage error.
      if (std::string(command) == "direct-ip") words.push_back("5.6.7.8");
      run = RunIn(game, words);
    }
    EXPECT_EQ(run.status, kExitFile);
    EXPECT_NE(run.err.find(folder + ": " + SystemReason(EIO)), std::string::npos) << run.err;
    EXPECT_EQ(game.Read("Startup.htm"), directip::DirectIpPage("1.2.3.4"));
    EXPECT_FALSE(game.Has("readin.ini"));
    // The exact set of names also catches an extra "startup.htm" where capitals count, and any
    // temporary file.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(game.hostFolder())) {
      names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"Startup.htm", "Startupbak.htm"}));
  }
}

TEST(DirectIpCliTest, RestoreWithNoBackupIsRefused) {
  GameFixture game;
  game.Write("Startup.htm", directip::DirectIpPage("1.2.3.4"));
  std::filesystem::create_directory(game.HostFile("Startupbak.html"));  // a name, no backup
  const CliRun run = RunIn(game, {"restore"});
  // Having no backup is a refusal and not a file error, even with a folder under the backup's
  // name.
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.err,
            "voskedit-cli: Nothing to restore: the game folder holds neither Startupbak.htm nor "
            "Startupbak.html\n");
  EXPECT_EQ(game.Read("Startup.htm"), directip::DirectIpPage("1.2.3.4"));
  EXPECT_FALSE(game.Has("startup.html"));
}

}  // namespace
}  // namespace vosk::cli
