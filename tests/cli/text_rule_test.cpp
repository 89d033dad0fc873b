// One text rule on every platform: the command line and standard input are UTF-8, converted to
// the files' code page (the installation's), and a character it cannot hold is refused, naming
// it; what is shown is UTF-8 again.
#include <gtest/gtest.h>

#include <filesystem>

#include "gamefolder/codepage.h"
#include "tests/support/game_fixture.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace vosk::testing {
namespace {

const std::string kConfig =
    "game_name        = \"Fort\"\r\n"
    "game_password    = \"join\"\r\n";

TEST(TextRule, WhatTheCodePageCannotHoldIsRefusedNamingIt) {
  GameFixture game;
  game.Write("vosk.cfg", kConfig);
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string named;
  } cases[] = {
      {{"set", "game_name=\xCE\xA9X"},
       "",
       "voskedit-cli: game_name: '\xCE\xA9' (U+03A9) at position 1 cannot be written in code page "
       "1252 (Western European)\n"},
      {{"player", "1", "--name", "Zo\xC3\xAB\xE2\x98\x83"},
       "",
       "voskedit-cli: name: '\xE2\x98\x83' (U+2603) at position 4 cannot be written in code page "
       "1252 (Western European)\n"},
      {{"player", "1", "--macro", "10=\xE2\x98\x83"},
       "",
       "macro10: '\xE2\x98\x83' (U+2603) at position 1"},
      // A password's character is never shown.
      {{"set", "game_password=ab\xCE\xA9"},
       "",
       "voskedit-cli: game_password: a character at position 3 cannot be written in code page "
       "1252 (Western European)\n"},
      {{"password", "squad"}, "x\xCE\xA9\n", "squad_password: a character at position 2"},
      {{"set", "--stdin", "game_password"}, "ab\xFF\x63\n", "byte 0xFF at position 3"},
      {{"password", "game"}, "\xE2\x82\n", "byte 0xE2 at position 1"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCliInGame(game, c.args, c.input);
    EXPECT_EQ(run.status, 1) << c.args.back();
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
    EXPECT_FALSE(game.Has("voskplyr.sav"));
  }
  // Characters it holds are stored as its bytes and shown as UTF-8.
  ASSERT_EQ(RunCliInGame(game, {"set", "game_name=Caf\xC3\xA9 \xE2\x82\xAC"}).status, 0);
  EXPECT_EQ(game.Read("vosk.cfg"),
            "game_name        = \"Caf\xE9 \x80\"\r\n"
            "game_password    = \"join\"\r\n");
  EXPECT_EQ(RunCliInGame(game, {"get", "game_name"}).out, "Caf\xC3\xA9 \xE2\x82\xAC\n");
}

// A Wine prefix whose system names Windows-1250: the same words give that code page's bytes.
TEST(TextRule, TheCodePageIsThePrefixs) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a Wine prefix, which Windows does not use";
#endif
  TempDir prefix;
  WriteBytes(prefix.File("system.reg"),
             "WINE REGISTRY Version 2\n"
             "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
             "Paths\\\\vosk.exe] 1\n"
             "\"Path\"=\"C:\\\\Gry\\\\\\x0141\\x00f3d\\x017a\"\n"  // Łódź
             "[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\CodePage] 1\n"
             "\"ACP\"=\"1250\"\n");
  std::filesystem::create_directories(prefix.File("dosdevices"));
  std::filesystem::create_directory_symlink("../drive_c", prefix.File("dosdevices/c:"));
  const std::string folder = prefix.File("drive_c/Gry/\xC5\x81\xC3\xB3\x64\xC5\xBA");
  WriteBytes(folder + "/vosk.cfg", kConfig);

  const auto run = [&](std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {"--prefix", prefix.path()});
    return RunCliWith(std::move(args), input);
  };
  const CliRun set = run({"set", "game_name=\xC5\xBB\xC3\xB3\xC5\x82w"});  // Żółw
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(ReadBytes(folder + "/vosk.cfg"),
            "game_name        = \"\xAF\xF3\xB3w\"\r\n"
            "game_password    = \"join\"\r\n");
  EXPECT_EQ(run({"get", "game_name"}).out, "\xC5\xBB\xC3\xB3\xC5\x82w\n");
  EXPECT_EQ(run({"where"}).out,
            "game folder: C:\\Gry\\\xC5\x81\xC3\xB3\x64\xC5\xBA\nhost folder: " +
                prefix.File("dosdevices/c:/Gry/\xC5\x81\xC3\xB3\x64\xC5\xBA") + "\n");
  const CliRun refused = run({"set", "game_name=\xC3\xA6"});  // æ: Windows-1252 only
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("(U+00E6) at position 1 cannot be written in code page 1250"),
            std::string::npos)
      << refused.err;
  // The next command on another installation has its own code page again.
  GameFixture other;
  other.Write("vosk.cfg", kConfig);
  EXPECT_EQ(RunCliInGame(other, {"set", "game_name=\xC3\xA6"}).status, 0);
  EXPECT_EQ(other.Read("vosk.cfg").substr(0, 21), "game_name        = \"\xE6");
}

}  // namespace
}  // namespace vosk::testing
