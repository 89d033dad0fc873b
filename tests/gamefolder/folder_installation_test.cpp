/*
 * Checks an Installation that stands over a plain folder: registry lookups must answer with that
 * folder, game paths must map to host files, and flags written to readin.ini must read back. Some
 * tests take a GameFixture, which supplies the folder, the Installation and helpers to write and
 * read files there; others call MakeFolderInstallation on a path of their own. Expected host
 * spellings differ by platform, so parts of the tests, and the whole WindowsFolder group, are
 * compiled on Windows only.
 */
#include <gtest/gtest.h>

#include <functional>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/installation.h"
#include "tests/support/game_fixture.h"
#include "tests/support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vosk {
namespace {

// Returns the text of the Refusal that the work throws, or a fixed marker if it returns normally,
// so a refusal that never came fails the caller's text search. Exceptions of other types pass
// through to the test framework.
std::string RefusalOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const Refusal& refusal) {
    return refusal.what();
  }
  return "(no refusal)";
}

// A host path as the system spells it.
std::string Native(std::string path) {
#ifdef _WIN32
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
#endif
  return path;
}

TEST(FolderInstallation, StandsInForTheRegistryEntry) {
  testing::GameFixture game;
  const Installation& inst = game.installation();
  // HostFile("") ends in one separator; with that character cut off it must equal gameFolder(),
  // which therefore carries no trailing separator.
  EXPECT_EQ(game.gameFolder(), game.HostFile("").substr(0, game.HostFile("").size() - 1));
  // Registry names ignore case, so a key and value name spelled in another case must still reach
  // the entry.
  EXPECT_EQ(inst.ReadRegistryString(
                RegistryRoot::LocalMachine,
                "software\\microsoft\\windows\\currentversion\\app paths\\VOSK.EXE", "path"),
            game.gameFolder());
  // Another value name, or another key, gives an empty string and no exception.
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
#ifdef _WIN32
  // The system matches names without regard to case itself: game paths are host paths.
  EXPECT_EQ(inst.HostPath(game.GamePath("vosk.cfg")), game.gameFolder() + "\\vosk.cfg");
  // The file was written as VOSK.cfg, yet the path with the asked spelling opens it.
  EXPECT_EQ(ReadWholeFile(inst.HostPath(game.GamePath("vosk.cfg"))), "x");
#else
  // A case-sensitive file system would not open vosk.cfg, so the path must come back as the disk
  // spells it. Startup.htm was never written and keeps the spelling asked for; a doubled separator
  // counts as one.
  EXPECT_EQ(inst.HostPath(game.GamePath("vosk.cfg")), game.HostFile("VOSK.cfg"));
  EXPECT_EQ(inst.HostPath(game.GamePath("Startup.htm")), game.HostFile("Startup.htm"));
  EXPECT_EQ(inst.HostPath(game.gameFolder() + "\\\\vosk.cfg"), game.HostFile("VOSK.cfg"));
#endif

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
  // No file exists yet: the read gives an empty string, and the write below creates the file with
  // its section line.
  EXPECT_EQ(inst.ReadIniString("Main", "Backup", ini), "");
  EXPECT_TRUE(inst.WriteIniString("Main", "Backup", "1", ini));
  EXPECT_EQ(game.Read("readin.ini"), "[Main]\r\nBackup=1\r\n");
  EXPECT_EQ(inst.ReadIniString("main", "BACKUP", game.GamePath("READIN.INI")), "1");
  // A flag file a Windows editor saved with a byte-order mark and no last line end.
  game.Write("readin.ini", "\xEF\xBB\xBF[backedup]\r\n0=no");
  EXPECT_EQ(inst.ReadIniString("backedup", "0", ini), "no");
  // The write must keep the mark, replace no with yes and end the last line with CR LF.
  EXPECT_TRUE(inst.WriteIniString("backedup", "0", "yes", ini));
  EXPECT_EQ(game.Read("readin.ini"), "\xEF\xBB\xBF[backedup]\r\n0=yes\r\n");
}

TEST(FolderInstallation, AMissingFolderIsNoGame) {
  testing::TempDir dir;
  // Making the installation over an absent folder succeeds; the refusal comes only from
  // RequireGameFolder, and it must name the path.
  const auto inst = MakeFolderInstallation(dir.File("absent"));
  const std::string message = RefusalOf([&] { RequireGameFolder(*inst); });
  EXPECT_NE(message.find(Native(dir.File("absent"))), std::string::npos) << message;
}

#ifdef _WIN32

std::string GameFolderOf(const std::string& given) {
  return FindGameFolder(*MakeFolderInstallation(given));
}

TEST(WindowsFolder, IsAnAbsoluteWindowsPath) {
  testing::TempDir dir;
  const std::string folder = Native(dir.path());
  // Trailing separators go, except after a drive root: C: without its backslash would mean the
  // current folder of that drive.
  EXPECT_EQ(GameFolderOf(folder + "\\"), folder);
  EXPECT_EQ(GameFolderOf(dir.path() + "/"), folder);
  EXPECT_EQ(GameFolderOf("\\\\server\\share\\Iron Marsh\\"), "\\\\server\\share\\Iron Marsh");
  EXPECT_EQ(GameFolderOf("\\\\?\\" + folder), "\\\\?\\" + folder);
  EXPECT_EQ(GameFolderOf("C:\\"), "C:\\");

  // Relative to the current folder, not to the Windows folder where the INI calls would look.
  wchar_t saved[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, saved);
  // The current folder belongs to the whole process. Results are collected first and checked after
  // it is restored, so a failed expectation cannot leave it changed, and Windows would not remove
  // the temporary folder while it is current.
  ASSERT_TRUE(::SetCurrentDirectoryA(folder.c_str()));
  const std::string relative = GameFolderOf("Iron Marsh");
  const std::string dotted = GameFolderOf(".\\Games\\..\\Iron Marsh");
  ::SetCurrentDirectoryW(saved);
  EXPECT_EQ(relative, folder + "\\Iron Marsh");
  EXPECT_EQ(dotted, folder + "\\Iron Marsh");
}

// Windows does not normalise paths that start with \\?\, so forward slashes would not work as
// separators there; hence Native before the prefix is added.
TEST(WindowsFolder, WorksInTheLongPathForm) {
  testing::TempDir dir;
  const auto inst = MakeFolderInstallation("\\\\?\\" + Native(dir.path()));
  const std::string folder = FindGameFolder(*inst);
  ASSERT_EQ(RequireGameFolder(*inst), folder);
  EXPECT_TRUE(inst->WriteIniString("backedup", "0", "yes", folder + "\\readin.ini"));
  EXPECT_EQ(inst->ReadIniString("backedup", "0", folder + "\\readin.ini"), "yes");
  EXPECT_EQ(testing::ReadBytes(dir.File("readin.ini")), "[backedup]\r\n0=yes\r\n");
  EXPECT_TRUE(inst->FileExists(folder + "\\readin.ini"));
  EXPECT_EQ(ReadWholeFile(inst->HostPath(folder + "\\readin.ini")), "[backedup]\r\n0=yes\r\n");
}

TEST(WindowsFolder, RefusesAFolderTheCodePageCannotName) {
  // The refusal must come while the installation is being made, and it names the character by its
  // code point, U+0141 for Ł.
  const std::string message = RefusalOf([] { MakeFolderInstallation("C:\\Users\\Łukasz"); });
  EXPECT_NE(message.find("U+0141"), std::string::npos) << message;
}

TEST(WindowsFolder, HiddenAndSystemFilesExist) {
  testing::GameFixture game;
  game.Write("Startup.htm", "page");
  game.Write("Startup.html", "page");
  ASSERT_TRUE(::SetFileAttributesA(game.GamePath("Startup.htm").c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(::SetFileAttributesA(game.GamePath("Startup.html").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_TRUE(game.installation().FileExists(game.GamePath("Startup.htm")));
  EXPECT_TRUE(game.installation().FileExists(game.GamePath("Startup.html")));
}

#endif

}  // namespace
}  // namespace vosk
