#include <gtest/gtest.h>

#include "gamefolder/file_error.h"
#include "gamefolder/installation.h"
#include "tests/support/game_fixture.h"
#include "tests/support/temp_dir.h"

namespace vosk {
namespace {

TEST(FolderInstallation, StandsInForTheRegistryEntry) {
  testing::GameFixture game;
  const Installation& inst = game.installation();
  EXPECT_EQ(game.gameFolder(), game.HostFile("").substr(0, game.HostFile("").size() - 1));
  EXPECT_EQ(inst.ReadRegistryString(
                RegistryRoot::LocalMachine,
                "software\\microsoft\\windows\\currentversion\\app paths\\VOSK.EXE", "path"),
            game.gameFolder());
  EXPECT_EQ(inst.ReadRegistryString(RegistryRoot::LocalMachine, kGameRegistryKey, "Other"), "");
  EXPECT_EQ(inst.ReadRegistryString(RegistryRoot::LocalMachine, "SOFTWARE\\Other", "Path"), "");
  EXPECT_EQ(RequireGameFolder(inst), game.gameFolder());
  EXPECT_NE(inst.DescribeLookup().find("--game-folder"), std::string::npos);
}

TEST(FolderInstallation, MapsGamePathsAndTellsFilesFromFolders) {
  testing::GameFixture game;
  const Installation& inst = game.installation();
  game.Write("VOSK.cfg", "x");
  game.Write("maps/readme.txt", "y");
  EXPECT_EQ(inst.HostPath(game.GamePath("vosk.cfg")), game.HostFile("VOSK.cfg"));
  EXPECT_EQ(inst.HostPath(game.GamePath("Startup.htm")), game.HostFile("Startup.htm"));
  EXPECT_EQ(inst.HostPath(game.gameFolder() + "\\\\vosk.cfg"), game.HostFile("VOSK.cfg"));

  EXPECT_TRUE(inst.FileExists(game.GamePath("vosk.cfg")));
  EXPECT_TRUE(inst.FileExists(game.GamePath("MAPS\\Readme.txt")));
  EXPECT_FALSE(inst.FileExists(game.GamePath("Startup.htm")));
  EXPECT_FALSE(inst.FileExists(game.GamePath("maps")));  // a folder
  EXPECT_FALSE(inst.FileExists(game.gameFolder()));
  EXPECT_FALSE(inst.FileExists(""));
}

TEST(FolderInstallation, KeepsTheFlagFile) {
  testing::GameFixture game;
  const Installation& inst = game.installation();
  const std::string ini = game.GamePath("readin.ini");
  EXPECT_EQ(inst.ReadIniString("Main", "Backup", ini), "");
  EXPECT_TRUE(inst.WriteIniString("Main", "Backup", "1", ini));
  EXPECT_EQ(game.Read("readin.ini"), "[Main]\r\nBackup=1\r\n");
  EXPECT_EQ(inst.ReadIniString("main", "BACKUP", game.GamePath("READIN.INI")), "1");
}

TEST(FolderInstallation, AMissingFolderIsNoGame) {
  testing::TempDir dir;
  const auto inst = MakeFolderInstallation(dir.File("absent"));
  try {
    RequireGameFolder(*inst);
    FAIL() << "no refusal";
  } catch (const Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find(dir.File("absent")), std::string::npos)
        << refusal.what();
  }
}

}  // namespace
}  // namespace vosk
