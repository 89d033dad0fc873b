// settings, set and password, run in-process on a game folder in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#endif

#include "tests/support/game_fixture.h"
#include "tests/support/run_cli.h"

namespace vosk::testing {
namespace {

const std::string kConfig =
    "game_name        = \"Fort\"\r\n"
    "game_password    = \"join\"\r\n"
    "blue_password    = \"\"\r\n"
    "login_password   = \"admin\"\r\n"
    "squad_password   = \"sq\"\r\n"
    "time_limit       = 30\r\n"
    "max_kills        = 0\r\n"
    "mp_gametype      = 3\r\n"
    "mp_NoWeaponRecoil= 1\r\n"
    "destroybuild     = 0\r\n";

class ServerCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { game.Write("vosk.cfg", kConfig); }

  CliRun Run(std::vector<std::string> args, const std::string& input = {}) {
    return testing::RunCliInGame(game, std::move(args), input);
  }

  GameFixture game;
};

TEST_F(ServerCommandsTest, SettingsListsLastReadValuesWithPasswordsMasked) {
  CliRun run = Run({"settings"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("game_name=Fort\n"), std::string::npos);
  EXPECT_NE(run.out.find("game_password=********\n"), std::string::npos);
  EXPECT_NE(run.out.find("login_password=********\n"), std::string::npos);
  EXPECT_NE(run.out.find("blue_password=\n"), std::string::npos);  // empty stays empty
  EXPECT_NE(run.out.find("max_kills=0\n"), std::string::npos);     // stored, not shown
  EXPECT_NE(run.out.find("koth_limit=\n"), std::string::npos);
  EXPECT_EQ(run.out.find("admin"), std::string::npos);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 22);

  run = Run({"settings", "--show-passwords"});
  EXPECT_NE(run.out.find("login_password=admin\n"), std::string::npos);
  EXPECT_EQ(Run({"settings", "--all"}).status, 2);
}

TEST_F(ServerCommandsTest, SetWritesInTheFilesTerms) {
  const CliRun run = Run({"set", "time_limit=45", "mp_NoWeaponRecoil=0", "destroybuild=1",
                          "mp_gametype=8", "game_name=Caf\xC3\xA9"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(game.Read("vosk.cfg"),
            "game_name        = \"Caf\xE9\"\r\n"
            "game_password    = \"join\"\r\n"
            "blue_password    = \"\"\r\n"
            "login_password   = \"admin\"\r\n"
            "squad_password   = \"sq\"\r\n"
            "time_limit       = 45\r\n"
            "max_kills        = 0\r\n"  // untouched: the 0 stays
            "mp_gametype      = 8\r\n"
            "mp_NoWeaponRecoil= 0\r\n"
            "destroybuild     = 1\r\n");

  // A stored text that reads like the asked entry is still replaced by its position.
  game.Write("vosk.cfg", "crosshairs_color = None\r\n");
  ASSERT_EQ(Run({"set", "crosshairs_color=8"}).status, 0);
  EXPECT_EQ(game.Read("vosk.cfg"), "crosshairs_color = 8\r\n");
}

TEST_F(ServerCommandsTest, SetReportsLinesNotFoundAndWritesNothing) {
  const CliRun run = Run({"set", "koth_limit=5", "max_kills=25", "replay=2"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "voskedit-cli: unchanged: koth_limit (line not found)\n"
            "voskedit-cli: unchanged: replay (line not found)\n"
            "voskedit-cli: nothing written\n");
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
}

TEST_F(ServerCommandsTest, SetRefusesBadFormsBeforeWriting) {
  // Malformed command lines are usage errors (2); values the setting cannot take are refused (1).
  const std::vector<std::pair<std::vector<std::string>, int>> bad = {
      {{"set"}, 2},
      {{"set", "time_limit"}, 2},
      {{"set", "=45"}, 2},
      {{"set", "Time_Limit=45"}, 2},
      {{"set", "time_limit=45", "bogus=1"}, 2},
      {{"set", "time_limit=1234"}, 1},      // longer than the box
      {{"set", "mp_NoScopeDrift=yes"}, 1},  // a switch is 0 or 1
      {{"set", "replay=3"}, 1},             // no such entry
      {{"set", "replay=01"}, 1},
      {{"set", "game_name=a\rb"}, 1},
      {{"set", "game_name=a\"b"}, 1},  // the key reader would not read it back
      {{"set", "time_limit=4 5"}, 1},
      {{"set", "game_name=a=b"}, 1},
      {{"set", "time_limit=abc"}, 1},
      {{"set", "maxplayers=99"}, 1},
      {{"set", "mp_numteams=5"}, 1},
  };
  for (const auto& [args, status] : bad) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.status, status) << args.back() << ": " << run.err;
    EXPECT_EQ(game.Read("vosk.cfg"), kConfig) << args.back();
  }
  // Nor is a missing file created for a refused command line.
  std::filesystem::remove(game.HostFile("vosk.cfg"));
  EXPECT_EQ(Run({"set", "replay=3"}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(game.HostFile("vosk.cfg")));
}

// A file saved with LF line ends reads as one line (every value empty): the commands that read it
// say so on standard error, and still read it as the game does.
TEST_F(ServerCommandsTest, LoneLineFeedsAreWarnedOfByTheCommandsThatReadTheFile) {
  const std::string lf = "game_name        = \"Fort\"\ntime_limit       = 30\r\nreplay = 2\n";
  game.Write("vosk.cfg", lf);
  const std::string warning = "voskedit-cli: warning: " + game.HostFile("vosk.cfg") +
                              " holds 2 line ends that are lone LFs; the game and the editor end "
                              "a line at CR LF only, so the lines around them read as one. "
                              "'voskedit-cli check --fix' gives the file CR LF line ends.\n";
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"get", "game_name"}, 0},
      {{"settings"}, 0},
      // time_limit's line is part of the first: not found, and the warning says why.
      {{"set", "--dry-run", "time_limit=45"}, 1},
      {{"set", "time_limit=45"}, 1},
  };
  for (const auto& c : cases) {
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << ": " << run.err;
    EXPECT_NE(run.err.find(warning), std::string::npos) << c.args.back() << ": " << run.err;
  }
  // The key reader's reading is kept: the first line runs on to the CR LF.
  EXPECT_EQ(Run({"get", "game_name"}).out, "Fort\ntime_limit        30\n");
  EXPECT_EQ(game.Read("vosk.cfg"), lf);
  // CR LF alone: no warning.
  game.Write("vosk.cfg", kConfig);
  for (const auto& c : cases) EXPECT_EQ(Run(c.args).err, "") << c.args.back();
}

// get reads any key, set only the 22: a key close to one of them is suggested either way.
TEST_F(ServerCommandsTest, AMistypedKeyIsAnsweredWithTheKeyItResembles) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"get", "time_limt"},
       1,
       "voskedit-cli: no line of vosk.cfg starts with time_limt (did you mean time_limit?)\n"},
      {{"get", "koth_limit"}, 1, "voskedit-cli: no line of vosk.cfg starts with koth_limit\n"},
      {{"get", "colour"}, 1, "voskedit-cli: no line of vosk.cfg starts with colour\n"},
      {{"set", "time_limt=5"},
       2,
       "voskedit-cli: unknown setting time_limt (did you mean time_limit?)\n"
       "Try 'voskedit-cli --help'.\n"},
      {{"set", "Time_Limit=5"}, 2, "unknown setting Time_Limit (did you mean time_limit?)"},
      {{"set", "mp_noweaponrecoil=0"}, 2, "(did you mean mp_NoWeaponRecoil?)"},
      {{"set", "--stdin", "game_pasword"}, 2, "(did you mean game_password?)"},
      {{"set", "colour=2"}, 2, "voskedit-cli: unknown setting colour\nTry"},
  };
  for (const auto& c : cases) {
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back();
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
  }
  // get still reads a key that is none of the 22.
  game.Write("vosk.cfg", "time_limt = 9\r\n");
  EXPECT_EQ(Run({"get", "time_limt"}).out, "9\n");
}

TEST_F(ServerCommandsTest, RefusalsNameTheCharacterAtFault) {
  const CliRun quote = Run({"set", "game_name=a\"b"});
  EXPECT_NE(quote.err.find("game_name"), std::string::npos) << quote.err;
  EXPECT_NE(quote.err.find("U+0022"), std::string::npos) << quote.err;
  const CliRun injected = Run({"password", "game"}, "x\"\rmax_kills        = 1\n");
  EXPECT_EQ(injected.status, 1) << injected.err;
  EXPECT_NE(injected.err.find("U+000D"), std::string::npos) << injected.err;
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
}

TEST_F(ServerCommandsTest, PasswordReadsStandardInputAndSaves) {
  CliRun run = Run({"password", "game"}, "s3cret\r\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("s3cret"), std::string::npos);
  EXPECT_EQ(run.err.find("s3cret"), std::string::npos);
  std::string expected = kConfig;
  expected.replace(expected.find("admin"), 5, "s3cret");
  EXPECT_EQ(game.Read("vosk.cfg"), expected);

  run = Run({"password", "squad"}, "");  // no line at all
  EXPECT_EQ(run.status, 1);
  run = Run({"password", "squad"}, "\n");  // an empty line: an empty password
  ASSERT_EQ(run.status, 0) << run.err;
  expected.replace(expected.find("\"sq\""), 4, "\"\"");
  EXPECT_EQ(game.Read("vosk.cfg"), expected);
  EXPECT_EQ(Run({"password", "login"}, "x\n").status, 2);
}

TEST_F(ServerCommandsTest, PasswordWithoutItsLineWritesNothing) {
  game.Write("vosk.cfg", "time_limit       = 30\r\n");
  const CliRun run = Run({"password", "squad"}, "x\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "voskedit-cli: unchanged: squad_password (line not found)\n");
  EXPECT_EQ(game.Read("vosk.cfg"), "time_limit       = 30\r\n");
}

TEST_F(ServerCommandsTest, FailedWriteExitsThreeAndKeepsTheFile) {
  SetFileFaultForTesting([this](const FileCallInfo& call) {
    return call.writing && call.file == game.HostFile("vosk.cfg") ? EIO : 0;
  });
  const CliRun run = Run({"set", "time_limit=45"});
  SetFileFaultForTesting({});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find(game.HostFile("vosk.cfg")), std::string::npos) << run.err;
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
}

TEST_F(ServerCommandsTest, NoGameFolderIsRefused) {
  const CliRun run = RunCliWith({"--game-folder", game.HostFile("missing"), "settings"});
  EXPECT_EQ(run.status, 1);
}

// A read error on standard input is an error with the system's reason, not an empty input:
// standard input is a terminal's master side whose other side is closed, which reads EIO.
TEST_F(ServerCommandsTest, AStandardInputThatCannotBeReadIsAnError) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a POSIX pseudo-terminal";
#else
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"set", "--stdin", "game_password"},
        std::vector<std::string>{"password", "game"}}) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int side = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(side, 0);
    close(side);
    const int savedIn = dup(0);
    ASSERT_EQ(dup2(master, 0), 0);
    std::clearerr(stdin);
    std::vector<std::string> argv = {"voskedit-cli", "--game-folder", game.hostFolder()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::ostringstream out;
    std::ostringstream err;
    TestStateFolder();
    const int status = cli::RunCli(argv, std::cin, out, err);
    dup2(savedIn, 0);
    close(savedIn);
    close(master);
    std::clearerr(stdin);
    std::cin.clear();
    EXPECT_EQ(status, 3) << args[0];
    EXPECT_NE(err.str().find("cannot read standard input: " + SystemReason(EIO)), std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("was empty"), std::string::npos) << err.str();
    EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
  }
#endif
}

}  // namespace
}  // namespace vosk::testing
