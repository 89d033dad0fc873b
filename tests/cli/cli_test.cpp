/*
 * Runs the command line with given arguments through RunCliWith and checks what a script would
 * see: exit status, standard output and error text. Status 0 is success, 1 a request that could
 * not be carried out, 2 a command line that is itself wrong. The game is named by its Wine prefix,
 * searched through the registry, or directly by its folder; both routes are tried with the game
 * present and absent. Tests that read a game build their own temporary folders, so they depend on
 * no order.
 */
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
  // An option that takes a value is a usage error when it comes last; the next line has the two
  // ways of naming the game exclude each other.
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
  // The host folder goes through the prefix's dosdevices/c: entry, and the code page line gives
  // its source: with none named in the registry, 1252 is the default.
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
  // Neither the padding before the equals sign nor the carriage return of the stored line reaches
  // the output.
  EXPECT_EQ(get.out, "45\n");
}

TEST(CliWhere, NoGameIsRefusedNamingWhatWasLookedFor) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a Wine prefix (--prefix), which Windows does not use";
#endif
  // A prefix without the game, one that is no prefix at all, a folder that is not there.
  testing::TempDir emptyPrefix;
  // A system.reg with nothing but its header makes the folder pass as a prefix, so the failure
  // comes from the search for the game and not from the prefix check tested below.
  testing::WriteBytes(emptyPrefix.File("system.reg"), "WINE REGISTRY Version 2\n");
  const auto run = RunCliWith({"--prefix", emptyPrefix.path(), "get", "time_limit"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("vosk.exe"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(emptyPrefix.path()), std::string::npos) << run.err;
  const std::string hint =
      "\nName the game's folder with --game-folder DIR, or its Wine prefix with --prefix DIR.\n";
  EXPECT_TRUE(run.err.ends_with(hint)) << run.err;

  const auto notPrefix = RunCliWith({"--prefix", emptyPrefix.File("drive_c"), "where"});
  EXPECT_EQ(notPrefix.status, 1);
  EXPECT_EQ(notPrefix.err, "voskedit-cli: " + emptyPrefix.File("drive_c") +
                               " is not a Wine prefix: it holds no system.reg. Name the prefix's "
                               "own folder (the one that holds drive_c), or the game's folder "
                               "with --game-folder DIR.\n");

  const auto missing = RunCliWith({"--game-folder", emptyPrefix.File("gone"), "where"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.ends_with(hint)) << missing.err;

  // An empty folder name is no folder: a usage error, not the current folder.
  for (const char* empty : {"--game-folder=", "--prefix="}) {
    const auto usage = RunCliWith({empty, "where"});
    EXPECT_EQ(usage.status, 2) << empty;
    EXPECT_NE(usage.err.find("needs a folder"), std::string::npos) << usage.err;
  }
}

TEST(CliGet, TextIsConvertedForTheTerminal) {
  testing::GameFixture game;
  // The single byte F6 is ö in code page 1252; the terminal gets it in UTF-8 as the two bytes C3
  // B6.
  game.Write("vosk.cfg", "game_name        = \"K\xF6nig\"\r\n");
  const auto run = RunCliWith({"--game-folder", game.gameFolder(), "get", "game_name"});
  EXPECT_EQ(run.out, "K\xC3\xB6nig\n");
}

}  // namespace
}  // namespace vosk
