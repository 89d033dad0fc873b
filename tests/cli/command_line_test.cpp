// What server hosts script: change reports and previews, history and undo, JSON, list entry
// names, secrets from standard input and the usual option forms.
#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "cli/completions.h"
#include "cli/output.h"
#include "gamefolder/remembered_choice.h"
#include "tests/support/demo_install.h"
#include "tests/support/file_fault.h"
#include "tests/support/game_fixture.h"
#include "tests/support/json_reader.h"
#include "tests/support/run_cli.h"
#include "tests/support/text_edit.h"

namespace vosk::testing {
namespace {

namespace fs = std::filesystem;

const std::string kConfig =
    "// server\r\n"
    "game_name        = \"Fort\"\r\n"
    "game_password    = \"join\"\r\n"
    "time_limit       = 30\r\n"
    "max_kills        = 100\r\n"
    "koth_limit       = 10\r\n"
    "startdelay       = 0\r\n"
    "timeout          = 5\r\n"
    "mp_gametype      = 3\r\n"
    "replay           = 1\r\n"
    "crosshairs_color = 2\r\n"
    "mp_numteams      = 2\r\n"
    "login_password   = \"admin\"\r\n"
    "squad_password   = \"sq\"\r\n";

// A fault that fails nothing and runs `act` once, at the first read call of `path`: another
// program at work while the command reads the file.
FileFault AtFirstReadOf(std::string path, std::function<void()> act) {
  // The closure owns the path and the action, and keeps its own done flag between calls, which is
  // why it has to be mutable. Whatever the action captures by reference must outlive the fault.
  return [path = std::move(path), act = std::move(act),
          done = false](const FileCallInfo& call) mutable {
    if (!done && call.call == FileCall::kRead && !call.writing && call.path == path) {
      // Set before the action runs, so that a matching read made from inside it could not start it
      // a second time.
      done = true;
      act();
    }
    return 0;
  };
}

// Gives each test the same vosk.cfg and an empty history. Tests name versions by number, such as
// "undo --to 4", so a version left by an earlier test would shift what they expect.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.Write("vosk.cfg", kConfig);
    // The history lies in the state folder, not in the game folder, so a new GameFixture alone
    // would not empty it.
    RunCliInGame(game, {"history", "--purge", "--yes"});
  }
  void TearDown() override { RunCliInGame(game, {"history", "--purge", "--yes"}); }

  // Names this test's game for the command; input is what the command finds on standard input,
  // empty unless given.
  CliRun Run(std::vector<std::string> args, const std::string& input = {}) {
    return RunCliInGame(game, std::move(args), input);
  }

  GameFixture game;
};

// The report does not follow the order of the arguments: game_password comes before time_limit, as
// it does in the file. Passwords are masked on both sides of the arrow, and the name TDM is
// reported as its stored number 2.
TEST_F(CommandLineTest, SetTellsEachChangeOrThatThereWasNone) {
  CliRun run = Run({"set", "time_limit=45", "game_password=open", "mp_gametype=TDM"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "game_password: ******** -> ********\n"
            "time_limit: 30 -> 45\n"
            "mp_gametype: 3 -> 2\n");
  // Asking for the value already stored is a success, not an error, so a script can repeat the
  // same command.
  run = Run({"set", "time_limit=45"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "no change\n");
}

TEST_F(CommandLineTest, DryRunPrintsTheDiffAndWritesNothing) {
  const CliRun run = Run({"set", "--dry-run", "time_limit=45", "login_password=root"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "--- vosk.cfg\n"
            "+++ vosk.cfg (after)\n"
            "@@ -1,7 +1,7 @@\n"
            " // server\n"
            " game_name        = \"Fort\"\n"
            " game_password    = ********\n"
            "-time_limit       = 30\n"
            "+time_limit       = 45\n"
            " max_kills        = 100\n"
            " koth_limit       = 10\n"
            " startdelay       = 0\n"
            "@@ -10,5 +10,5 @@\n"
            " replay           = 1\n"
            " crosshairs_color = 2\n"
            " mp_numteams      = 2\n"
            "-login_password   = ********\n"
            "+login_password   = ********\n"
            " squad_password   = ********\n");
  // Compared byte for byte, so even a rewrite that only altered the line ends would show.
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);

  const CliRun shown = Run({"set", "--dry-run", "--show-passwords", "login_password=root"});
  EXPECT_NE(shown.out.find("-login_password   = \"admin\"\n+login_password   = \"root\"\n"),
            std::string::npos)
      << shown.out;
  EXPECT_EQ(Run({"set", "--dry-run", "time_limit=30"}).out, "no change\n");
}

// The file has a line for time_limit but none for max_kills. A setting without a line is not added
// but refused, and that refusal also holds back the time_limit change that could have been made
// alone.
TEST_F(CommandLineTest, SetIsAllOrNothing) {
  game.Write("vosk.cfg", "time_limit       = 30\r\n");
  const CliRun run = Run({"set", "time_limit=45", "max_kills=50"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "voskedit-cli: unchanged: max_kills (line not found)\n"
            "voskedit-cli: nothing written\n");
  EXPECT_EQ(game.Read("vosk.cfg"), "time_limit       = 30\r\n");
}

// A version is kept before each write, and number 1 is the newest. After the two sets, number 1
// holds the file with time_limit 45 and max_kills 100, and number 2 holds kConfig; each summary
// tells the change that replaced that version.
TEST_F(CommandLineTest, UndoPutsBackTheExactEarlierBytesAndCanBeUndoneItself) {
  ASSERT_EQ(Run({"set", "time_limit=45"}).status, 0);
  const std::string after = game.Read("vosk.cfg");
  ASSERT_EQ(Run({"set", "max_kills=7"}).status, 0);

  CliRun history = Run({"history", "vosk.cfg"});
  ASSERT_EQ(history.status, 0) << history.err;
  EXPECT_NE(history.out.find("vosk.cfg  1  "), std::string::npos) << history.out;
  EXPECT_NE(history.out.find("max_kills 100 -> 7\n"), std::string::npos) << history.out;
  EXPECT_NE(history.out.find("vosk.cfg  2  "), std::string::npos) << history.out;
  EXPECT_NE(history.out.find(" bytes  time_limit 30 -> 45\n"), std::string::npos) << history.out;

  // Puts back number 1, the bytes from before max_kills became 7, and keeps the bytes it replaces
  // as a new version.
  CliRun undo = Run({"undo", "vosk.cfg"});
  ASSERT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(game.Read("vosk.cfg"), after);
  ASSERT_EQ(Run({"undo"}).status, 0);  // the undo itself was kept: this puts max_kills back
  EXPECT_NE(game.Read("vosk.cfg").find("max_kills        = 7\r\n"), std::string::npos);

  // This is the length of the printed listing, used only to see that there is one; it is not a
  // number of versions.
  const std::size_t entries = Run({"history", "vosk.cfg"}).out.size();
  ASSERT_GT(entries, 0u);
  // Two sets and two undos have each kept one version, so kConfig, first kept as number 1, has
  // moved down to number 4.
  ASSERT_EQ(Run({"undo", "--to", "4"}).status, 0);  // the oldest: the file as it began
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
  // A number past the oldest version is a failed request with status 1, not a usage error.
  EXPECT_EQ(Run({"undo", "--to", "99"}).status, 1);
}

// An undo here would lose the edit made by the other program, so it is refused until --yes accepts
// that loss. The refusal has to name --yes and leave the foreign content in place.
TEST_F(CommandLineTest, UndoRefusesAFileChangedSinceUnlessTold) {
  ASSERT_EQ(Run({"set", "time_limit=45"}).status, 0);
  game.Write("vosk.cfg", "changed elsewhere\r\n");
  const CliRun refused = Run({"undo", "vosk.cfg"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
  EXPECT_EQ(game.Read("vosk.cfg"), "changed elsewhere\r\n");
  ASSERT_EQ(Run({"undo", "vosk.cfg", "--yes"}).status, 0);
  // With --yes the version kept before the set comes back whole; nothing of the content written in
  // between is merged into it.
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
}

TEST_F(CommandLineTest, HistoryIsPrivateAndOutsideTheGameFolder) {
  ASSERT_EQ(Run({"set", "game_password=open"}).status, 0);
  // The history sits below the state folder that the tests use, in voskedit/history.
  const fs::path root = fs::path(TestStateFolder()) / "voskedit" / "history";
  ASSERT_TRUE(fs::is_directory(root));
  int files = 0;
  // Walks the whole tree, so that folders in between are checked too: 0700 for every folder and
  // 0600 for every file, with no access for group or others. Passwords are masked in reports, but
  // kept versions hold the file's real bytes.
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    // POSIX modes; on Windows the user's own %LOCALAPPDATA% keeps the history private.
    [[maybe_unused]] const auto perms = fs::status(item.path()).permissions() & fs::perms::all;
    if (item.is_directory()) {
#ifndef _WIN32
      EXPECT_EQ(perms, fs::perms::owner_all) << item.path();
#endif
    } else {
#ifndef _WIN32
      EXPECT_EQ(perms, fs::perms::owner_read | fs::perms::owner_write) << item.path();
#endif
      ++files;
    }
  }
  // Without this the loop would also pass on an empty tree, having checked no file at all.
  EXPECT_GT(files, 0);
  // Nothing but vosk.cfg may be left beside the game: no backup, no temporary file and no history.
  for (const auto& item : fs::directory_iterator(game.hostFolder())) {
    EXPECT_EQ(item.path().filename(), "vosk.cfg");
  }
  EXPECT_EQ(Run({"history", "--purge", "--yes"}).status, 0);
  EXPECT_EQ(Run({"history"}).out, "no history\n");
}

// The first edit creates voskplyr.sav, as the fixture writes only vosk.cfg. The second edit is the
// one undone, and the comparison is of the whole file, not just of macro 3.
TEST_F(CommandLineTest, PlayerEditsAreKeptAndUndoneWhole) {
  ASSERT_EQ(Run({"player", "2", "--name", "Zed"}).status, 0);
  const std::string first = game.Read("voskplyr.sav");
  ASSERT_EQ(Run({"player", "2", "--macro", "3=go go"}).status, 0);
  EXPECT_NE(Run({"history", "voskplyr.sav"}).out.find("player 2: macro3"), std::string::npos);
  ASSERT_EQ(Run({"undo", "voskplyr.sav"}).status, 0);
  EXPECT_EQ(game.Read("voskplyr.sav"), first);
}

TEST_F(CommandLineTest, JsonDocuments) {
  // --json is taken before the command as well as after it, and both forms are used in this test.
  JsonValue settings = JsonReader::Parse(Run({"--json", "settings"}).out);
  EXPECT_EQ(settings["game_name"].text, "Fort");
  EXPECT_EQ(settings["game_password"].text, "********");
  // A setting chosen from a list is an object with its position and name, where a plain setting is
  // a bare value.
  EXPECT_EQ(settings["mp_gametype"]["position"].text, "3");
  EXPECT_EQ(settings["mp_gametype"]["name"].text, "KOTH");
  // kConfig has no blue_password line, yet the setting is still present as a string, so a reader
  // need not test for the key.
  EXPECT_TRUE(settings["blue_password"].kind == JsonValue::Kind::kString);

  // 7 is no entry of the replay list. Position and name are then null instead of a guess, and only
  // "stored" carries what the file holds.
  game.Write("vosk.cfg", "replay           = 7\r\n");
  settings = JsonReader::Parse(Run({"settings", "--json", "--show-passwords"}).out);
  EXPECT_TRUE(settings["replay"]["position"].IsNull());
  EXPECT_TRUE(settings["replay"]["name"].IsNull());
  EXPECT_EQ(settings["replay"]["stored"].text, "7");

  const JsonValue where = JsonReader::Parse(Run({"where", "--json"}).out);
  EXPECT_EQ(where["host_folder"].text, game.hostFolder());
  EXPECT_EQ(JsonReader::Parse(Run({"--json", "get", "replay"}).out)["replay"].text, "7");

  const JsonValue player = JsonReader::Parse(Run({"--json", "player", "1"}).out);
  EXPECT_EQ(player["name"].text, "");
  EXPECT_EQ(player["macros"].items.size(), 10u);

  ASSERT_EQ(Run({"set", "replay=Cycle"}).status, 0);
  const JsonValue history = JsonReader::Parse(Run({"--json", "history"}).out);
  // Only the set just made counts: game.Write above changed the file without the program, so it
  // kept no version.
  ASSERT_EQ(history.items.size(), 1u);
  EXPECT_EQ(history[0]["file"].text, "vosk.cfg");
  EXPECT_EQ(history[0]["number"].text, "1");
  EXPECT_EQ(history[0]["summary"].text, "replay 7 -> 2");
}

TEST_F(CommandLineTest, ListSettingsTakeEntryNames) {
  struct Case {
    std::string assignment;
    std::string line;
  };
  // Names match whatever their case and may contain spaces, and a plain number is taken as the
  // position. What is stored is always the number, in the file's own padding and with its CRLF.
  const Case cases[] = {
      {"mp_gametype=TDM", "mp_gametype      = 2\r\n"},
      {"mp_gametype=tkoth", "mp_gametype      = 4\r\n"},
      {"mp_gametype=S and D", "mp_gametype      = 6\r\n"},
      {"mp_gametype=7", "mp_gametype      = 7\r\n"},
      {"replay=cycle", "replay           = 2\r\n"},
      {"crosshairs_color=green", "crosshairs_color = 2\r\n"},
      {"crosshairs_color=YELLER", "crosshairs_color = 7\r\n"},
  };
  for (const Case& item : cases) {
    // Starts each case from the same file, so that a line found afterwards cannot come from the
    // case before.
    game.Write("vosk.cfg", kConfig);
    const CliRun run = Run({"set", item.assignment});
    EXPECT_EQ(run.status, 0) << item.assignment << ": " << run.err;
    EXPECT_NE(game.Read("vosk.cfg").find(item.line), std::string::npos) << item.assignment;
  }
  const CliRun bad = Run({"set", "mp_gametype=Deathmatch"});
  EXPECT_EQ(bad.status, 1);
  // The refusal lists the entries that would be accepted, each as its number and name.
  EXPECT_NE(bad.err.find("2 TDM"), std::string::npos) << bad.err;

  game.Write("vosk.cfg", kConfig);
  const CliRun named = Run({"settings", "--names"});
  EXPECT_NE(named.out.find("mp_gametype=3 (KOTH)\n"), std::string::npos) << named.out;
  EXPECT_NE(named.out.find("replay=1 (Mission)\n"), std::string::npos) << named.out;
}

// The password arrives on standard input and so stays off the command line. The line end that
// closes the input is not part of it: "hunter2\n" is stored as "hunter2", in quotes.
TEST_F(CommandLineTest, PasswordsFromStandardInput) {
  const CliRun run = Run({"set", "--stdin", "game_password"}, "hunter2\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(game.Read("vosk.cfg").find("game_password    = \"hunter2\"\r\n"), std::string::npos);
  // The new password must not appear in the change report either.
  EXPECT_EQ(run.out.find("hunter2"), std::string::npos);
  // --stdin is for passwords: with another setting it is a usage error, status 2. With a password
  // but empty input the command line is right and the request fails, status 1, so a broken pipe
  // does not blank the password.
  EXPECT_EQ(Run({"set", "--stdin", "time_limit"}, "5\n").status, 2);
  EXPECT_EQ(Run({"set", "--stdin", "game_password"}, "").status, 1);
  EXPECT_NE(Run({"help", "set"}).out.find("--stdin"), std::string::npos);
}

TEST_F(CommandLineTest, OptionFormsAndMessages) {
  // The option's value may follow an equals sign or stand as the next argument, and the option may
  // come before or after the command.
  EXPECT_EQ(RunCliWith({"--game-folder=" + game.hostFolder(), "get", "time_limit"}).out, "30\n");
  EXPECT_EQ(RunCliWith({"get", "time_limit", "--game-folder", game.hostFolder()}).out, "30\n");
  EXPECT_EQ(RunCliWith({"-V"}).out, "voskedit-cli 3.1.0\n");
  EXPECT_NE(RunCliWith({"help", "set"}).out.find("Usage: voskedit-cli set"), std::string::npos);
  EXPECT_EQ(RunCliWith({"set", "--help"}).out, RunCliWith({"help", "set"}).out);

  const CliRun typo = RunCliWith({"seting"});
  EXPECT_EQ(typo.status, 2);
  // rfind from position 0 can only match at the start, so this tests the beginning of the message
  // and leaves the rest of the suggestion open.
  EXPECT_EQ(typo.err.rfind("voskedit-cli: unknown command seting (did you mean set", 0), 0u)
      << typo.err;

  const CliRun missing = Run({"get", "no_such_key"});
  EXPECT_EQ(missing.status, 1);
  // Nothing goes to standard output on failure, so a script that captures the value gets none and
  // not an error text in its place.
  EXPECT_EQ(missing.out, "");

  // "--" ends the options: what follows is a value even where it starts with dashes.
  ASSERT_EQ(Run({"set", "--", "game_name=--x"}).status, 0);
  EXPECT_EQ(Run({"get", "game_name"}).out, "--x\n");
  const CliRun refused = Run({"token", "nope"});
  EXPECT_EQ(refused.err, "voskedit-cli: invalid IP\n");
}

TEST_F(CommandLineTest, AFileChangedMeanwhileIsOverwrittenOnlyWithYes) {
  // Another program writes vosk.cfg in place between the command's load and its save: the
  // second time the file is opened for reading (the check before the write), it is changed
  // first. The file is open for writing elsewhere meanwhile, so the command reads it whole
  // rather than holding it (which would keep that program's write out until it is done).
#ifdef __linux__
  struct Writer {
    // Closed by the destructor at the end of the test, so the file stays open for writing through
    // both runs, even if an assertion returns early.
    int fd;
    ~Writer() { ::close(fd); }
  } writer{::open(game.HostFile("vosk.cfg").c_str(), O_WRONLY)};
  ASSERT_GE(writer.fd, 0);
#endif
  const std::string outside = "time_limit       = 99\r\n";
  // Makes a fault that counts read opens of vosk.cfg. The counter stands last in the condition, so
  // writes and other files do not advance it, and the exact comparison with 2 lets the change
  // happen once. The count belongs to the test, which must reset it for each run.
  const auto changeOnSecondRead = [&](int* opens) {
    return [this, &outside, opens](const FileCallInfo& call) {
      if (call.call == FileCall::kOpen && !call.writing && call.path == game.HostFile("vosk.cfg") &&
          ++*opens == 2) {
        WriteBytes(game.HostFile("vosk.cfg"), outside);
      }
      return 0;
    };
  };
  int opens = 0;
  CliRun run;
  {
    // The fault lasts only for this block, so the checks below read the file without it.
    ScopedFileFault fault(changeOnSecondRead(&opens));
    run = Run({"set", "time_limit=45"});
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("changed by another program"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--yes"), std::string::npos) << run.err;
  // The other program's content is what must survive when the save is refused.
  EXPECT_EQ(game.Read("vosk.cfg"), outside);

  game.Write("vosk.cfg", kConfig);
  // Left at its old count, the second run would go past 2 without making the change, and --yes
  // would have nothing to overwrite.
  opens = 0;
  {
    ScopedFileFault fault(changeOnSecondRead(&opens));
    run = Run({"set", "--yes", "time_limit=45"});
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(game.Read("vosk.cfg").find("time_limit       = 45\r\n"), std::string::npos);
}

// Another program puts a new vosk.cfg in place (a rename) while the command reads the file:
// found whether the command holds the file or reads it whole.
TEST_F(CommandLineTest, AFileReplacedMeanwhileIsOverwrittenOnlyWithYes) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows renames no file over one open for reading; the test above is its case";
#endif
  const std::string outside = "time_limit       = 99\r\n";
  // The new file is written under another name and then moved over vosk.cfg in one step. A command
  // that already has the old file open goes on reading the old bytes, so only a look at the path
  // shows the replacement.
  const auto replace = [&] {
    WriteBytes(game.HostFile("other.cfg"), outside);
    std::filesystem::rename(game.HostFile("other.cfg"), game.HostFile("vosk.cfg"));
  };
  CliRun run;
  {
    ScopedFileFault fault(AtFirstReadOf(game.HostFile("vosk.cfg"), replace));
    run = Run({"set", "time_limit=45"});
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("changed by another program"), std::string::npos) << run.err;
  EXPECT_EQ(game.Read("vosk.cfg"), outside);

  game.Write("vosk.cfg", kConfig);
  {
    ScopedFileFault fault(AtFirstReadOf(game.HostFile("vosk.cfg"), replace));
    run = Run({"set", "--yes", "time_limit=45"});
  }
  ASSERT_EQ(run.status, 0) << run.err;
  // The result is the edit of the file as the command first read it, not of the replacement: the
  // replacement had a single line, and all the lines of kConfig are back.
  EXPECT_EQ(game.Read("vosk.cfg"),
            testing::WithLine(kConfig, "time_limit       = 30", "time_limit       = 45"));
}

// Another program asks to write vosk.cfg while `set` holds it: that program goes first, and the
// save starts again on the file read whole, with one version kept.
TEST_F(CommandLineTest, AWriterMeanwhileGoesFirstAndTheSaveStartsAgain) {
#ifndef __linux__
  GTEST_SKIP() << "only Linux holds the file";
#else
  // Counts the writer being turned away, which tells whether the file was really held during this
  // run.
  int refused = 0;
  CliRun run;
  {
    ScopedFileFault fault(AtFirstReadOf(game.HostFile("vosk.cfg"), [&] {
      // O_NONBLOCK makes the open fail at once with EWOULDBLOCK while the file is held. Without it
      // the open would wait for the command to let go, while the command waits for this callback
      // to return.
      const int fd = ::open(game.HostFile("vosk.cfg").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        ::close(fd);  // the file was not held: read whole from the start
      } else if (errno == EWOULDBLOCK) {
        ++refused;
      }
    }));
    run = Run({"set", "time_limit=45"});
  }
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(game.Read("vosk.cfg"),
            testing::WithLine(kConfig, "time_limit       = 30", "time_limit       = 45"));
  const CliRun history = Run({"history"});
  // The listing has one line for each version, so a single line end shows that the save, though
  // started twice, kept only one.
  EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\n'), 1) << history.out;
  // Comes last because the checks above hold either way; the skip only tells that the file was
  // never held, so starting again was not exercised.
  if (refused == 0) GTEST_SKIP() << "the file could not be held here";
#endif
}

// The escape character, the C1 control U+009B (bytes C2 9B in UTF-8) and the tab could all act on
// a terminal, so they are spelled out, while ö passes as printable text. Output that is not for a
// terminal keeps its exact bytes, as another program may read it.
TEST(Display, ControlCharactersAreEscapedForATerminalOnly) {
  // The literal is split before "c" because a hex escape takes every hex digit that follows:
  // joined, \x9b and c would be read as one escape.
  const std::string text =
      "a\x1b[2Jb\xc2\x9b"
      "c\td";
  EXPECT_EQ(cli::ForDisplay(text, true), "a\\x1B[2Jb\\u009Bc\\x09d");
  EXPECT_EQ(cli::ForDisplay(text, false), text);
  EXPECT_EQ(cli::ForDisplay("K\xc3\xb6nig", true), "K\xc3\xb6nig");
}

TEST(Installs, ListsWhatIsFoundAndMarksTheOneInUse) {
#ifdef _WIN32
  GTEST_SKIP() << "needs Wine prefixes, which Windows does not use";
#endif
  TempDir home;
  const std::string steam = home.File(".steam/steam/steamapps/compatdata/4242/pfx");
  MakeDemoInstallation(steam);
  fs::create_directories(home.File(".wine"));  // a prefix without the game
  // HOME points at the temporary folder and the other three variables are given no value, so the
  // search cannot find installations of the machine that runs the test.
  ScopedEnv homeEnv("HOME", home.path());
  ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv prefix("WINEPREFIX", std::nullopt);

  const CliRun run = RunCliWith({"installs", "--verbose"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The star marks the installation in use, and the match at position 0 also shows that it is the
  // first line.
  EXPECT_EQ(run.out.rfind("* 1  Steam  " + steam + "  C:\\Games\\Iron Marsh  ", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("skipped Wine  " + home.File(".wine") + ": no system.reg"),
            std::string::npos)
      << run.out;
  // With no option at all, the command line works on what was found.
  EXPECT_EQ(RunCliWith({"get", "game_name"}).out, "Marsh Rats\n");

  const JsonValue json = JsonReader::Parse(RunCliWith({"--json", "installs"}).out);
  // The .wine folder without a registry is reported as skipped in the verbose text, but it is not
  // counted as an installation.
  ASSERT_EQ(json["installs"].items.size(), 1u);
  EXPECT_EQ(json["installs"][0]["launcher"].text, "Steam");
  EXPECT_EQ(json["installs"][0]["in_use"].text, "true");

  // Set only now, so that the checks above run without it. A relative WINEPREFIX is refused and
  // named in the message; the command does not fall back on the Steam installation it could find.
  ScopedEnv relative("WINEPREFIX", "relative/prefix");
  const CliRun refused = RunCliWith({"where"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("relative/prefix"), std::string::npos) << refused.err;
}

TEST(Installs, VerboseNamesARegistryLinePassedOverForItsLength) {
#ifdef _WIN32
  GTEST_SKIP() << "needs Wine prefixes, which Windows does not use";
#else
  TempDir home;
  const std::string prefix = home.File(".wine");
  MakeDemoInstallation(prefix);
  // A value line of 2 MiB in the game's own key: passed over without being held.
  const std::string reg = ReadBytes(prefix + "/system.reg");
  // Finds the end of the game's key header; the position after the next line end is then the first
  // line inside that key, where the long value is inserted.
  const std::size_t key = reg.find("vosk.exe]");
  ASSERT_NE(key, std::string::npos);
  const std::size_t line = reg.find('\n', key) + 1;
  // 2 << 20 is 2097152 characters, twice the 1 MiB named in the note.
  WriteBytes(prefix + "/system.reg", reg.substr(0, line) + "\"Huge\"=\"" +
                                         std::string(2 << 20, 'x') + "\"\n" + reg.substr(line));
  ScopedEnv homeEnv("HOME", home.path());
  ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv wine("WINEPREFIX", std::nullopt);

  const CliRun run = RunCliWith({"installs", "--verbose"});
  // The long line does not cost the rest of the registry: the command still succeeds and reports
  // the line only as a note.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("note " + prefix + "/system.reg: 1 line longer than 1 MiB"),
            std::string::npos)
      << run.out;
  const JsonValue json = JsonReader::Parse(RunCliWith({"--json", "installs", "--verbose"}).out);
  ASSERT_EQ(json["overlong_registry_lines"].items.size(), 1u);
  EXPECT_EQ(json["overlong_registry_lines"][0]["lines"].text, "1");
  // Without --verbose nothing is said.
  EXPECT_EQ(RunCliWith({"installs"}).out.find("note "), std::string::npos);
#endif
}

// Two installations found, none chosen: reads take the first and say so, writes refuse until
// one is chosen (here with `choose`, as the window's --choose would), then go to that one.
TEST(Installs, SeveralFoundAWriteWaitsForAChoice) {
#ifdef _WIN32
  GTEST_SKIP() << "needs Wine prefixes, which Windows does not use";
#endif
  TempDir home;
  const std::string wine = home.File(".wine");
  const std::string steam = home.File(".steam/steam/steamapps/compatdata/4242/pfx");
  const std::string wineFolder = MakeDemoInstallation(wine);
  const std::string steamFolder = MakeDemoInstallation(steam);
  // Both demo installations start with this same vosk.cfg, so one copy serves to check either of
  // them.
  const std::string config = ReadBytes(wineFolder + "/vosk.cfg");
  ScopedEnv homeEnv("HOME", home.path());
  ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv prefix("WINEPREFIX", std::nullopt);

  const CliRun refused = RunCliWith({"set", "time_limit=20"});
  EXPECT_EQ(refused.status, 1);
  // The numbers in this list are the ones that choose takes, here 1 for Wine and 2 for Steam.
  EXPECT_EQ(refused.err,
            "voskedit-cli: Iron Marsh was found in 2 Wine prefixes and none was chosen, so "
            "nothing was written:\n  1  Wine  " +
                wine + "\n  2  Steam  " + steam +
                "\nChoose one with 'voskedit-cli choose N' or 'voskedit --choose' (either is "
                "remembered), or name it with --prefix DIR or --game-folder DIR.\n");
  EXPECT_EQ(ReadBytes(wineFolder + "/vosk.cfg"), config);
  EXPECT_EQ(ReadBytes(steamFolder + "/vosk.cfg"), config);

  const CliRun read = RunCliWith({"get", "time_limit"});
  EXPECT_EQ(read.status, 0);
  EXPECT_FALSE(read.out.empty());
  // The notice goes to standard error, so standard output carries the value alone and a script can
  // use it unchanged.
  EXPECT_EQ(read.err.rfind("voskedit-cli: reading the first of 2 installations found (Wine  " +
                               wine + "); 'voskedit-cli choose N' picks one:\n  1  Wine  ",
                           0),
            0u)
      << read.err;

  // 3 is a number, but only two installations were found, so the request fails with 1; "two" is
  // not a number at all, a usage error with 2.
  EXPECT_EQ(RunCliWith({"choose", "3"}).status, 1);
  EXPECT_EQ(RunCliWith({"choose", "two"}).status, 2);
  const CliRun chose = RunCliWith({"choose", "2"});
  ASSERT_EQ(chose.status, 0) << chose.err;
  EXPECT_EQ(chose.out, "chosen: 2  Steam  " + steam + "\n");
  // The choice is remembered between runs: this command names no folder, yet it writes to the
  // Steam installation and leaves the Wine one as it was.
  ASSERT_EQ(RunCliWith({"set", "time_limit=20"}).status, 0);
  EXPECT_EQ(ReadBytes(wineFolder + "/vosk.cfg"), config);
  EXPECT_NE(ReadBytes(steamFolder + "/vosk.cfg"), config);
  EXPECT_NE(RunCliWith({"installs"}).out.find("* 2  Steam  " + steam), std::string::npos)
      << RunCliWith({"installs"}).out;
}

// installs lists what the other commands would use: $WINEPREFIX's game, and a folder chosen in
// the window.
TEST(Installs, ListsTheWinePrefixAndTheChosenFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "needs Wine prefixes, which Windows does not use";
#endif
  TempDir home;
  TempDir elsewhere;
  // Lies outside HOME, so only WINEPREFIX can lead to it.
  const std::string own = elsewhere.File("own-prefix");
  MakeDemoInstallation(own);
  ScopedEnv homeEnv("HOME", home.path());
  ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
  {
    ScopedEnv prefix("WINEPREFIX", own);
    const CliRun run = RunCliWith({"installs"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("* 1  WINEPREFIX  " + own + "  C:\\Games\\Iron Marsh  ", 0), 0u)
        << run.out;
  }
  ScopedEnv prefix("WINEPREFIX", std::nullopt);
  GameFixture game;
  // Stores the choice under HOME's .config, where the program looks when XDG_CONFIG_HOME has no
  // value.
  WriteRememberedChoice(RememberedChoicePath(home.File(".config")),
                        {RememberedChoice::Kind::kGameFolder, game.hostFolder()});
  const CliRun run = RunCliWith({"installs"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The whole output is compared: the prefix from the block above is gone along with its variable.
  // A chosen folder belongs to no prefix, hence the dash, and its own path stands in both
  // remaining columns.
  EXPECT_EQ(run.out,
            "* 1  Chosen folder  -  " + game.hostFolder() + "  " + game.hostFolder() + "\n");
}

TEST(Completions, ComeFromTheCommandTable) {
  for (const char* shell : {"bash", "zsh", "fish"}) {
    const std::string script = cli::CompletionScript(shell);
    // One word of each kind: commands, an option, a setting, a list value and a file. The list
    // value stops at "S", before the first space, because the shells differ in how they write the
    // rest.
    for (const char* word : {"settings", "direct-ip", "undo", "dry-run", "time_limit",
                             "mp_gametype=S", "voskplyr.sav"}) {
      EXPECT_NE(script.find(word), std::string::npos) << shell << ": " << word;
    }
  }
  // zsh and fish take the entry escaped; bash quotes what it inserts (bash_completion_test.sh).
  for (const char* shell : {"zsh", "fish"}) {
    EXPECT_NE(cli::CompletionScript(shell).find("mp_gametype=S\\ and\\ D"), std::string::npos);
  }
  // An unknown shell gives an empty script, which the caller can tell from a real one.
  EXPECT_EQ(cli::CompletionScript("tcsh"), "");
}

}  // namespace
}  // namespace vosk::testing
