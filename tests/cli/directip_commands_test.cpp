#include <gtest/gtest.h>

#include "cli/cli.h"
#include "directip/start_pages.h"
#include "gamefolder/files.h"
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
  CliRun run = RunIn(game, {"token", " 1.2.3.4 "});
  EXPECT_EQ(run.status, kExitDone);
  EXPECT_EQ(run.out, "NK=eedghhgXVRUYWSZniijlk&CK=&\n");

  run = RunIn(game, {"token", "Server IP here"});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "voskedit-cli: invalid IP\n");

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
  EXPECT_EQ(game.installation().ReadIniString("backedup", "0", game.GamePath("readin.ini")), "yes");

  // The second command finds the flag and keeps the backup of the shipped page.
  EXPECT_EQ(RunIn(game, {"direct-ip", "1.2.3.4"}).status, kExitDone);
  EXPECT_EQ(game.Read("Startup.htm"), directip::DirectIpPage("1.2.3.4"));
  EXPECT_EQ(game.Read("Startupbak.htm"), shipped);

  const CliRun run = RunIn(game, {"restore"});
  EXPECT_EQ(run.status, kExitDone);
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(game.Read("Startup.htm"), shipped);
}

TEST(DirectIpCliTest, RefusedAddressMakesNoBackupEither) {
  GameFixture game;
  game.Write("Startup.htm", "shipped");
  const CliRun run = RunIn(game, {"direct-ip", "256.0.0.1"});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.err, "voskedit-cli: invalid IP\n");
  EXPECT_FALSE(game.Has("Startupbak.htm"));
  EXPECT_FALSE(game.Has("readin.ini"));
}

TEST(DirectIpCliTest, FailedBackupLeavesTheShippedPageInPlace) {
  GameFixture game;
  game.Write("Startup.htm", "shipped");
  SetFileFaultForTesting([](const FileCallInfo& call) {
    return call.writing && call.file.ends_with("Startupbak.htm") ? ENOSPC : 0;
  });
  const CliRun run = RunIn(game, {"direct-ip", "1.2.3.4"});
  SetFileFaultForTesting({});
  EXPECT_EQ(run.status, kExitFile);
  EXPECT_NE(run.err.find(game.HostFile("Startupbak.htm")), std::string::npos) << run.err;
  EXPECT_EQ(game.Read("Startup.htm"), "shipped");
  EXPECT_FALSE(game.Has("Startupbak.htm"));
}

}  // namespace
}  // namespace vosk::cli
