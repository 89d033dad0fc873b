#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/installation.h"
#include "tests/support/file_fault.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vosk {
namespace {

// A Wine prefix in a temporary folder: system.reg and dosdevices/c: -> ../drive_c.
class WinePrefix {
 public:
  WinePrefix() {
    std::filesystem::create_directories(dir_.File("drive_c"));
    std::filesystem::create_directories(dir_.File("dosdevices"));
    std::filesystem::create_directory_symlink("../drive_c", dir_.File("dosdevices/c:"));
  }
  void Register(const std::string& escapedPath) const { RegisterData("\"" + escapedPath + "\""); }
  // The Path value's data as system.reg writes it (a type prefix and the data).
  void RegisterData(const std::string& data) const {
    testing::WriteBytes(
        dir_.File("system.reg"),
        "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
        "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
        "Paths\\\\vosk.exe] "
        "1703001234\n#time=1da3c0a7b8e9f12\n\"Path\"=" +
            data + "\n");
  }
  std::string Drive(const std::string& relative) const { return dir_.File("drive_c/" + relative); }
  const std::string& path() const { return dir_.path(); }

 private:
  testing::TempDir dir_;
};

// Wine prefixes are read outside Windows only: Windows has its own registry.
class WineInstallation : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "Wine prefixes are for Linux; Windows reads its own registry";
#endif
  }
};
using SystemInstallation = WineInstallation;

TEST_F(WineInstallation, FindsTheGameAndItsFiles) {
  WinePrefix prefix;
  prefix.Register("C:\\\\Games\\\\Iron Marsh");
  testing::WriteBytes(prefix.Drive("games/IRON MARSH/Vosk.cfg"), "x");
  const auto inst = MakeWineInstallation(prefix.path());

  const std::string folder = FindGameFolder(*inst);
  EXPECT_EQ(folder, "C:\\Games\\Iron Marsh");
  EXPECT_EQ(RequireGameFolder(*inst), folder);
  const std::string drive = prefix.path() + "/dosdevices/c:/";
  EXPECT_EQ(inst->HostPath(folder + "\\vosk.cfg"), drive + "games/IRON MARSH/Vosk.cfg");
  EXPECT_EQ(inst->HostPath(folder + "\\Startup.htm"), drive + "games/IRON MARSH/Startup.htm");
  EXPECT_EQ(inst->HostPath("D:\\Other"), prefix.path() + "/dosdevices/d:/Other");
  EXPECT_TRUE(inst->FileExists(folder + "\\VOSK.CFG"));
  EXPECT_FALSE(inst->FileExists(folder));
  EXPECT_FALSE(inst->FileExists(folder + "\\Startup.htm"));

  EXPECT_TRUE(inst->WriteIniString("Main", "Backup", "1", folder + "\\readin.ini"));
  EXPECT_EQ(testing::ReadBytes(prefix.Drive("games/IRON MARSH/readin.ini")),
            "[Main]\r\nBackup=1\r\n");
  EXPECT_EQ(inst->ReadIniString("main", "BACKUP", folder + "\\READIN.ini"), "1");
}

// system.reg is read in pieces; the game's key and its value may straddle any two of them.
TEST_F(WineInstallation, FindsTheKeyAcrossReadPieces) {
  WinePrefix prefix;
  const auto inst = MakeWineInstallation(prefix.path());
  const std::string key =
      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
      "Paths\\\\vosk.exe] 1\n";
  const std::string value = "\"Path\"=hex(1):43,00,3a,00,5c,00,\\\n  47,00,00,00\n";  // C:\\G
  for (const std::size_t into : {std::size_t{0}, std::size_t{1}, std::size_t{40}, key.size(),
                                 key.size() + 20, key.size() + value.size() - 3}) {
    SCOPED_TRACE(into);
    std::string text = "WINE REGISTRY Version 2\n[Software\\\\Other] 1\n";
    // A comment line that ends `into` bytes before the end of the first read piece.
    text += ';';
    text.append(kReadChunkSize - into - text.size() - 1, 'x');
    text += '\n';
    text += key + value + "[Software\\\\After] 1\n" + std::string(kReadChunkSize, ';') + "\n";
    testing::WriteBytes(prefix.path() + "/system.reg", text);
    EXPECT_EQ(FindGameFolder(*inst), "C:\\G");
  }
}

// Windows resolves "." and ".." by the text, and never above a drive's or a share's root; the
// host's own ".." would climb out of dosdevices/c: into the prefix and beyond.
TEST_F(WineInstallation, DotsNeverLeadOutOfTheDrive) {
  WinePrefix prefix;
  const auto inst = MakeWineInstallation(prefix.path());
  const std::string devices = prefix.path() + "/dosdevices/";
  const struct {
    const char* gamePath;
    std::string host;
  } cases[] = {
      {"C:\\..\\..\\..\\tmp\\x", devices + "c:/tmp/x"},
      {"C:\\Games\\.\\..\\..\\Other\\x", devices + "c:/Other/x"},
      {"C:\\Games\\Iron Marsh\\..\\vosk.cfg", devices + "c:/Games/vosk.cfg"},
      {"C:..\\x", devices + "c:/x"},
      {"\\..\\x", devices + "c:/x"},
      {"D:/a/../../b", devices + "d:/b"},
      {"C:\\...\\x", devices + "c:/.../x"},  // a name, not a step up
      {"\\\\server\\share\\..\\..\\x", devices + "unc/server/share/x"},
      {"\\\\..\\..\\x", devices + "unc/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(inst->HostPath(c.gamePath), c.host) << c.gamePath;

  // A registry value naming a folder beside the drive finds no game there.
  std::filesystem::create_directories(prefix.path() + "/outside");
  prefix.Register("C:\\\\..\\\\outside");
  EXPECT_THROW(RequireGameFolder(*inst), Refusal);
  std::filesystem::create_directories(prefix.Drive("outside"));
  EXPECT_EQ(RequireGameFolder(*inst), "C:\\..\\outside");
}

std::string NoGameMessage(const Installation& inst) {
  try {
    RequireGameFolder(inst);
  } catch (const Refusal& refusal) {
    return refusal.what();
  }
  return "(no refusal)";
}

TEST_F(WineInstallation, SaysWhatItLookedForWhenThereIsNoGame) {
  WinePrefix prefix;
  const auto inst = MakeWineInstallation(prefix.path());
  const std::string lookup =
      "registry value \"Path\" of "
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vosk.exe in "
      "the Wine prefix " +
      prefix.path();
  EXPECT_EQ(inst->DescribeLookup(), lookup);

  // No system.reg at all, then one without the key.
  EXPECT_NE(NoGameMessage(*inst).find(lookup), std::string::npos) << NoGameMessage(*inst);
  testing::WriteBytes(prefix.path() + "/system.reg", "WINE REGISTRY Version 2\n");
  EXPECT_NE(NoGameMessage(*inst).find(lookup), std::string::npos);

  // The value names a folder that is not there.
  prefix.Register("C:\\\\Games\\\\Gone");
  const std::string message = NoGameMessage(*inst);
  EXPECT_NE(message.find(lookup), std::string::npos) << message;
  EXPECT_NE(message.find("C:\\Games\\Gone"), std::string::npos) << message;
  EXPECT_NE(message.find(prefix.path() + "/dosdevices/c:/Games/Gone"), std::string::npos)
      << message;
}

// A Path of another type than REG_SZ holds no folder, and the refusal names its type.
TEST_F(WineInstallation, APathOfAnotherTypeIsNamedByItsType) {
  WinePrefix prefix;
  std::filesystem::create_directories(prefix.Drive("Games/Iron Marsh"));
  const auto inst = MakeWineInstallation(prefix.path());
  const struct {
    const char* data;
    const char* type;  // nullptr: the message names none
  } rows[] = {
      {"str(2):\"C:\\\\Games\\\\Iron Marsh\"", "REG_EXPAND_SZ"},
      {"hex(2):43,00,3a,00,5c,00,00,00", "REG_EXPAND_SZ"},
      {"str(7):\"C:\\\\Games\"", "REG_MULTI_SZ"},
      {"dword:00000001", "REG_DWORD"},
      {"\"\"", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.data);
    prefix.RegisterData(row.data);
    EXPECT_EQ(FindGameFolder(*inst), "");
    const std::string message = NoGameMessage(*inst);
    EXPECT_NE(message.find("no game folder in registry value"), std::string::npos) << message;
    if (row.type) {
      EXPECT_NE(message.find(std::string("of type ") + row.type), std::string::npos) << message;
    } else {
      EXPECT_EQ(message.find("of type"), std::string::npos) << message;
    }
  }

  // A Path with a trailing space names a folder that is not there, as every file below it.
  prefix.Register("C:\\\\Games\\\\Iron Marsh ");
  EXPECT_NE(NoGameMessage(*inst).find("does not exist"), std::string::npos);
  EXPECT_FALSE(inst->FileExists(FindGameFolder(*inst) + "\\vosk.cfg"));
}

TEST_F(WineInstallation, AnUnreadableRegistryHoldsNoValue) {
  WinePrefix prefix;
  prefix.Register("C:\\\\Games");
  const auto inst = MakeWineInstallation(prefix.path());
  {
    testing::ScopedFileFault fault([](const FileCallInfo&) { return EIO; });
    EXPECT_EQ(FindGameFolder(*inst), "");
  }
  EXPECT_EQ(FindGameFolder(*inst), "C:\\Games");
}

// The prefix's texts are in the code page its registry names, read in the same pass as the
// game's key: the session asks for the code page first, and the game folder's read that follows
// takes what that pass found.
TEST_F(WineInstallation, TheCodePageIsThePrefixsOwnAndComesWithTheGamesKey) {
  WinePrefix prefix;
  testing::WriteBytes(prefix.path() + "/system.reg",
                      "WINE REGISTRY Version 2\n"
                      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
                      "Paths\\\\vosk.exe] 1\n"
                      "\"Path\"=\"C:\\\\Gry\\\\\\x017b\\x00f3\\x0142w\"\n"  // Żółw
                      "[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\CodePage] 1\n"
                      "\"ACP\"=\"1250\"\n");
  std::filesystem::create_directories(prefix.Drive("Gry/\xC5\xBB\xC3\xB3\xC5\x82w"));
  const auto inst = MakeWineInstallation(prefix.path());
  const std::string registry = prefix.path() + "/system.reg";
  int reads = 0;
  const testing::ScopedFileFault count([&](const FileCallInfo& call) {
    if (call.call == FileCall::kOpen && call.path == registry) ++reads;
    return 0;
  });

  EXPECT_EQ(inst->CodePage(), 1250);
  const std::string folder = FindGameFolder(*inst);
  EXPECT_EQ(folder, "C:\\Gry\\\xAF\xF3\xB3w");
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(inst->HostPath(folder + "\\Vosk.cfg"),
            prefix.path() + "/dosdevices/c:/Gry/\xC5\xBB\xC3\xB3\xC5\x82w/Vosk.cfg");
  // Later reads are fresh; the code page stays.
  EXPECT_EQ(FindGameFolder(*inst), folder);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(inst->CodePage(), 1250);
  EXPECT_EQ(reads, 2);

  // Where the registry names none, or there is none, it is Windows-1252.
  WinePrefix plain;
  EXPECT_EQ(MakeWineInstallation(plain.path())->CodePage(), 1252);
  plain.Register("C:\\\\Games");
  EXPECT_EQ(MakeWineInstallation(plain.path())->CodePage(), 1252);
}

using testing::ScopedEnv;

TEST_F(SystemInstallation, ChoosesThePrefix) {
  ScopedEnv home("HOME", "/home/u");
  {
    ScopedEnv wine("WINEPREFIX", "/srv/wine");
    EXPECT_EQ(ChooseWinePrefix(std::nullopt), "/srv/wine");
    EXPECT_EQ(ChooseWinePrefix(std::string("/given")), "/given");
    EXPECT_NE(MakeSystemInstallation()->DescribeLookup().find("Wine prefix /srv/wine"),
              std::string::npos);
  }
  {
    ScopedEnv wine("WINEPREFIX", "relative/wine");
    EXPECT_EQ(ChooseWinePrefix(std::nullopt), "/home/u/.wine");
  }
  {
    ScopedEnv wine("WINEPREFIX", std::nullopt);
    EXPECT_EQ(ChooseWinePrefix(std::nullopt), "/home/u/.wine");
  }
}

}  // namespace
}  // namespace vosk
