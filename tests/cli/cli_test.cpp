#include <gtest/gtest.h>

#include "tests/support/demo_install.h"
#include "tests/support/game_fixture.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace vosk {
namespace {

using testing::RunCliWith;

TEST(CliOptions, UsageAndInformation) {
  EXPECT_EQ(RunCliWith({"--help"}).status, 0);
  EXPECT_NE(RunCliWith({"--help"}).out.find("where"), std::string::npos);
  EXPECT_EQ(RunCliWith({"--version"}).out, "voskedit-cli 3.1.0\n");
  EXPECT_EQ(RunCliWith({}).status, 2);
  EXPECT_EQ(RunCliWith({"frobnicate"}).status, 2);
  EXPECT_EQ(RunCliWith({"--prefix"}).status, 2);
  EXPECT_EQ(RunCliWith({"--prefix", "a", "--game-folder", "b", "where"}).status, 2);
  EXPECT_EQ(RunCliWith({"--bogus", "where"}).status, 2);
  EXPECT_EQ(RunCliWith({"--game-folder", "/tmp", "get"}).status, 2);
}

TEST(CliWhere, FindsTheDemoPrefixThroughItsRegistry) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a Wine prefix, which Windows does not use";
#endif
  testing::TempDir dir;
  const std::string hostFolder = testing::MakeDemoInstallation(dir.File("prefix"));
  const auto run = RunCliWith({"--prefix", dir.File("prefix"), "where"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "game folder: " + std::string(testing::kDemoGameFolder) +
                         "\nhost folder: " + dir.File("prefix") +
                         "/dosdevices/c:/Games/Iron Marsh\ncode page: 1252 (Western European), "
                         "from the default: the registry of the Wine prefix " +
                         dir.File("prefix") + " names none\n");
  EXPECT_TRUE(testing::Exists(hostFolder));

  const auto get = RunCliWith({"--prefix", dir.File("prefix"), "get", "game_name"});
  EXPECT_EQ(get.status, 0) << get.err;
  EXPECT_EQ(get.out, "Marsh Rats\n");
}

TEST(CliWhere, GameFolderOptionNeedsNoRegistry) {
  testing::GameFixture game;
  game.Write("vosk.cfg", "time_limit       = 45\r\n");
  const auto where = RunCliWith({"--game-folder", game.gameFolder(), "where"});
  EXPECT_EQ(where.status, 0) << where.err;
  const auto get = RunCliWith({"--game-folder", game.gameFolder(), "get", "time_limit"});
  EXPECT_EQ(get.out, "45\n");
}

TEST(CliWhere, NoGameIsRefusedNamingWhatWasLookedFor) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a Wine prefix (--prefix), which Windows does not use";
#endif
  testing::TempDir emptyPrefix;
  const auto run = RunCliWith({"--prefix", emptyPrefix.path(), "get", "time_limit"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("vosk.exe"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(emptyPrefix.path()), std::string::npos) << run.err;

  const auto missing = RunCliWith({"--game-folder", emptyPrefix.File("gone"), "where"});
  EXPECT_EQ(missing.status, 1);
}

TEST(CliGet, TextIsConvertedForTheTerminal) {
  testing::GameFixture game;
  game.Write("vosk.cfg", "game_name        = \"K\xF6nig\"\r\n");
  const auto run = RunCliWith({"--game-folder", game.gameFolder(), "get", "game_name"});
  EXPECT_EQ(run.out, "K\xC3\xB6nig\n");
}

}  // namespace
}  // namespace vosk
