// One text rule on every platform: the command line and standard input are UTF-8, converted to
// the files' code page (the installation's), and a character it cannot hold is refused, naming
// it; what is shown is UTF-8 again.
#include <gtest/gtest.h>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

#include "cli/terminal.h"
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
#ifndef _WIN32  // Windows reads such input in its code page (StandardInputIsUtf8...)
      {{"set", "--stdin", "game_password"}, "ab\xFF\x63\n", "byte 0xFF at position 3"},
      {{"password", "game"}, "\xE2\x82\n", "byte 0xE2 at position 1"},
#endif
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

// Standard input is UTF-8 on every system, a byte-order mark before it dropped (Notepad writes
// one); Windows takes a line that is not UTF-8 in the console's or the system's code page.
TEST(TextRule, StandardInputIsUtf8WithOrWithoutAByteOrderMark) {
  GameFixture game;
  game.Write("vosk.cfg", "squad_password   = \"sq\"\r\n");
  for (const std::string input : {"\xEF\xBB\xBF"
                                  "Caf\xC3\xA9\r\n",
                                  "Caf\xC3\xA9\n"}) {
    const CliRun run = RunCliInGame(game, {"password", "squad"}, input);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(game.Read("vosk.cfg"), "squad_password   = \"Caf\xE9\"\r\n");
    game.Write("vosk.cfg", "squad_password   = \"sq\"\r\n");
  }
  EXPECT_EQ(cli::InputLineAsUtf8("\xEF\xBB\xBF"), "");
  EXPECT_EQ(cli::InputLineAsUtf8("a\xEF\xBB\xBF"), "a\xEF\xBB\xBF");  // only before the text
#ifdef _WIN32
  // What cmd's echo gives for "Café": the byte of the code page in use.
  const UINT codePage = ::GetConsoleCP() ? ::GetConsoleCP() : ::GetACP();
  if (codePage != 1252) GTEST_SKIP() << "the input code page here is " << codePage;
  const CliRun ansi = RunCliInGame(game, {"password", "squad"}, "Caf\xE9\r\n");
  ASSERT_EQ(ansi.status, 0) << ansi.err;
  EXPECT_EQ(game.Read("vosk.cfg"), "squad_password   = \"Caf\xE9\"\r\n");
#else
  // Elsewhere the input is UTF-8 only: the stray byte is refused, naming it.
  const CliRun ansi = RunCliInGame(game, {"password", "squad"}, "Caf\xE9\n");
  EXPECT_EQ(ansi.status, 1);
  EXPECT_NE(ansi.err.find("byte 0xE9"), std::string::npos) << ansi.err;
#endif
}

#ifdef _WIN32
// NUL is a character device, so _isatty calls it a terminal; it is no console.
TEST(TextRule, StandardInputFromNulIsNoTerminal) {
  const HANDLE saved = ::GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  ::SetStdHandle(STD_INPUT_HANDLE, nul);
  const bool terminal = cli::StandardInputIsTerminal();
  ::SetStdHandle(STD_INPUT_HANDLE, saved);
  ::CloseHandle(nul);
  EXPECT_FALSE(terminal);
}
#endif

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
                prefix.File("dosdevices/c:/Gry/\xC5\x81\xC3\xB3\x64\xC5\xBA") +
                "\ncode page: 1250 (Central European), from the registry of the Wine prefix " +
                prefix.path() + "\n");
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

// A game folder named directly takes the code page of the Wine prefix it lies in, unless
// --code-page names one; `where` says which and why.
TEST(TextRule, AGameFolderTakesItsPrefixsCodePageOrTheOneNamed) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps its own code page";
#endif
  TempDir prefix;
  WriteBytes(prefix.File("system.reg"),
             "WINE REGISTRY Version 2\n"
             "[System\\\\CurrentControlSet\\\\Control\\\\Nls\\\\CodePage] 1\n"
             "\"ACP\"=\"1251\"\n");
  const std::string folder = prefix.File("drive_c/Games/Iron Marsh");
  WriteBytes(folder + "/vosk.cfg", "game_name        = \"\xCC\xEE\xF1\"\r\n");  // Мос
  TempDir plain;
  WriteBytes(plain.File("vosk.cfg"), "game_name        = \"\xCC\xEE\xF1\"\r\n");
  // Without system.reg beside it, drive_c is an ordinary folder name.
  TempDir lookalike;
  WriteBytes(lookalike.File("drive_c/g/vosk.cfg"), "game_name        = \"\xCC\"\r\n");

  const struct {
    std::vector<std::string> options;
    std::string name;
    std::string codePage;
  } cases[] = {
      {{"--game-folder", folder},
       "\xD0\x9C\xD0\xBE\xD1\x81\n",
       "code page: 1251 (Cyrillic), from the registry of the Wine prefix " + prefix.path() +
           " around the folder\n"},
      {{"--code-page", "1250", "--game-folder", folder},
       "\xC4\x9A\xC3\xAE\xC5\x84\n",  // Ěîń
       "code page: 1250 (Central European), from --code-page\n"},
      {{"--game-folder", plain.path()},
       "\xC3\x8C\xC3\xAE\xC3\xB1\n",  // Ìîñ
       "code page: 1252 (Western European), from the default: the folder is in no Wine prefix\n"},
      {{"--game-folder", lookalike.File("drive_c/g"), "--code-page=1251"},
       "\xD0\x9C\n",
       "code page: 1251 (Cyrillic), from --code-page\n"},
      {{"--game-folder", lookalike.File("drive_c/g")},
       "\xC3\x8C\n",
       "code page: 1252 (Western European), from the default: the folder is in no Wine prefix\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.back());
    std::vector<std::string> get = c.options;
    get.insert(get.end(), {"get", "game_name"});
    EXPECT_EQ(RunCliWith(get).out, c.name);
    std::vector<std::string> where = c.options;
    where.push_back("where");
    const CliRun run = RunCliWith(where);
    EXPECT_NE(run.out.find(c.codePage), std::string::npos) << run.out;
  }
  // What is written goes through the same code page.
  ASSERT_EQ(RunCliWith({"--game-folder", folder, "set", "game_name=\xD0\x96"}).status, 0);
  EXPECT_EQ(ReadBytes(folder + "/vosk.cfg"), "game_name        = \"\xC6\"\r\n");  // Ж

  for (const char* bad : {"932", "", "utf8"}) {
    const CliRun run = RunCliWith({"--code-page", bad, "--game-folder", folder, "where"});
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_NE(run.err.find("--code-page takes 1250, 1251 or 1252"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace vosk::testing
