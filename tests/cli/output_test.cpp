// What reaches the terminal or the pipe: escaping at a real terminal, the echo after Ctrl-C at
// a password prompt, a full standard output, exit statuses by kind and the JSON documents.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "cli/output.h"
#include "tests/players/profile_builder.h"
#include "tests/support/game_fixture.h"
#include "tests/support/json_reader.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>

#include "tests/support/terminal_run.h"

// Drives the built program through a pipe, at a terminal and onto a full device, and checks what
// comes out and with which status. The fixture stores a game name full of control characters, so
// the ordinary commands meet it without further setup. Run collects piped output, AtTerminal does
// the same at a terminal with the same game folder and history, and RunToFullDevice spawns the
// program itself to replace its standard output. Many tests run a command both with and without
// --json and compare the two.
extern char** environ;
#endif

namespace vosk::testing {
namespace {

// ESC, an OSC title sequence ending BEL, and byte 0x81, which Windows-1252 keeps as U+0081 (C1).
const std::string kHostile =
    "A\x1b]0;owned\x07"
    "B\x81";
const std::string kHostileShown = "A\\x1B]0;owned\\x07B\\u0081";

// Takes the whole login line and not just a value, so a test can vary the key's case, the spacing
// and the quotes. The name is put in as raw bytes.
std::string Config(std::string_view gameName, std::string_view loginLine) {
  return "game_name        = \"" + std::string(gameName) +
         "\"\r\n"
         "game_password    = \"\"\r\n"
         "time_limit       = 30\r\n" +
         std::string(loginLine) + "\r\n" + "squad_password   = \"sq\"\r\n";
}

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.Write("vosk.cfg", Config(kHostile, "login_password   = \"admin\""));
    // History outlives a single test, and some cases, such as undo with nothing to undo, need it
    // empty.
    Run({"history", "--purge", "--yes"});
  }
  void TearDown() override { Run({"history", "--purge", "--yes"}); }

  CliRun Run(std::vector<std::string> args, const std::string& input = {}) {
    return RunCliInGame(game, std::move(args), input);
  }

  GameFixture game;
};

#ifndef _WIN32

// Runs the built program at a terminal on the fixture's game folder. When waitFor is given, type
// is sent once that text has appeared.
TerminalRun AtTerminal(const GameFixture& game, std::vector<std::string> args,
                       std::vector<std::pair<std::string, std::string>> environment = {},
                       const std::string& waitFor = {}, const std::string& type = {}) {
  args.insert(args.begin(), {VOSKEDIT_CLI, "--game-folder", game.hostFolder()});
  // With the same state folder as Run, a command here sees the history entries that Run's commands
  // made.
  environment.emplace_back("XDG_STATE_HOME", TestStateFolder());
  return RunAtTerminal(args, environment, waitFor, type);
}

// True for any control character that could act on a terminal: those below 0x20 except the
// newline, DEL, and C1 in UTF-8. A carriage return counts as well, so the text must come with bare
// newlines.
bool HoldsControls(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    // C1 characters are encoded as C2 followed by 80 to 9F. C2 81 is therefore found, while C2 A0,
    // a no-break space, passes.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

TEST_F(OutputTest, ForeignTextIsEscapedAtATerminalEverywhere) {
  ASSERT_EQ(Run({"set", "time_limit=45"}).status, 0);  // a history entry naming the hostile name
  struct Case {
    std::vector<std::string> args;
    std::string shown;  // what the terminal must show
  };
  // The order matters. One set changes the name to x and an escape sequence, and the next one puts
  // the hostile name back, given as UTF-8 this time; the JSON case at the end expects it there.
  const std::vector<Case> cases = {
      {{"get", "game_name"}, kHostileShown + "\n"},
      {{"settings"}, "game_name=" + kHostileShown + "\n"},
      {{"set", "--dry-run", "time_limit=5"}, " game_name        = \"" + kHostileShown + "\"\n"},
      {{"set", "game_name=x\x1b[2J"}, "game_name: " + kHostileShown + " -> x\\x1B[2J\n"},
      {{"set",
        "game_name=A\x1b]0;owned\x07"
        "B\xc2\x81"},
       "game_name: x\\x1B[2J -> " + kHostileShown + "\n"},
      {{"history"}, "time_limit 30 -> 45"},
      {{"get", "no\x1b[31mkey"}, "no line of vosk.cfg starts with no\\x1B[31mkey\n"},
      {{"player", "1", "x\x1b[31m"}, "unknown option x\\x1B[31m\n"},
      {{"frob\x1b[31m"}, "unknown command frob\\x1B[31m"},
      {{"--json", "get", "game_name"}, "\"game_name\": \"A\\u001B]0;owned\\u0007B\\u0081\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    // No exit status is checked, as several cases are meant to fail: their error messages repeat
    // what was typed and have to be escaped too.
    const TerminalRun run = AtTerminal(game, c.args);
    EXPECT_NE(run.output.find(c.shown), std::string::npos) << run.output;
    EXPECT_FALSE(HoldsControls(run.output)) << run.output;
  }
}

TEST_F(OutputTest, InstallsVerboseEscapesPrefixNamesAtATerminal) {
  TempDir dir;
  // Here the escape sequence sits in a folder name, so it reaches the output through a path and
  // not through the config.
  const std::string home = dir.File("ho\x1b[31mme");
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((home + "/.wine").c_str(), 0700), 0);  // a prefix without the game
  // Called directly and not through AtTerminal, because the search has to start from this HOME and
  // not from a given game folder.
  const TerminalRun run = RunAtTerminal(
      {VOSKEDIT_CLI, "installs", "--verbose"},
      {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"}, {"XDG_DATA_HOME", home + "/data"}});
  // The one prefix found holds no game, so there is no installation to list. The line about the
  // skipped prefix is what carries the hostile name.
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.output.find("skipped Wine  " + dir.path() + "/ho\\x1B[31mme/.wine: "),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(HoldsControls(run.output)) << run.output;
}

TEST_F(OutputTest, InterruptAtThePasswordPromptGivesTheEchoBack) {
  // Byte 3 is what Ctrl-C sends. It is typed only after the prompt has appeared, so it arrives
  // while the program is reading the password.
  const TerminalRun run = AtTerminal(game, {"password", "game"}, {}, "New password: ", "\x03");
  // The program must end by the signal itself and not by an ordinary exit, which is how a calling
  // shell learns of the interrupt.
  EXPECT_EQ(run.signal, SIGINT) << run.output;
  EXPECT_TRUE(run.echoAfter);
  EXPECT_EQ(game.Read("vosk.cfg"), Config(kHostile, "login_password   = \"admin\""));

  // Typed and entered, the password is saved and the echo is back as well.
  const TerminalRun typed = AtTerminal(game, {"password", "game"}, {}, "New password: ", "new\n");
  EXPECT_EQ(typed.exitStatus, 0) << typed.output;
  EXPECT_TRUE(typed.echoAfter);
  // The search respects case, so the prompt's "New" does not count as the typed "new".
  EXPECT_EQ(typed.output.find("new"), std::string::npos) << "echoed: " << typed.output;
}

// The built program with standard output on a full device and standard error in a file.
int RunToFullDevice(const GameFixture& game, std::vector<std::string> args, std::string& err) {
  TempDir dir;
  const std::string errFile = dir.File("err");
  args.insert(args.begin(), {VOSKEDIT_CLI, "--game-folder", game.hostFolder()});
  std::vector<char*> argv;
  // The pointers lead into args, this function's own copy, which must not change again before the
  // spawn.
  for (std::string& word : args) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // /dev/full can be opened like any file, but every write to it fails for lack of space. The
  // error therefore shows up when output is written, not when the program starts.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int error = ::posix_spawn(&child, VOSKEDIT_CLI, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  // Read after the child has ended, so the file is complete, and before the temporary folder is
  // removed on return.
  std::ifstream in(errFile, std::ios::binary);
  err.assign(std::istreambuf_iterator<char>(in), {});
  // -1 stands for a child ended by a signal and also, above, for one that did not start. It cannot
  // be confused with the expected 3.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(OutputTest, AFullStandardOutputExitsThree) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // The cases cover JSON, plain text, a command that writes and the help text, so no one way of
  // printing is left to ignore a failed write.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--json", "settings"},
                                               {"settings"},
                                               {"set", "time_limit=20"},
                                               {"--help"}}) {
    SCOPED_TRACE(args.back());
    std::string err;
    EXPECT_EQ(RunToFullDevice(game, args, err), 3);
    EXPECT_NE(err.find("voskedit-cli: cannot write standard output: No space left on device\n"),
              std::string::npos)
        << err;
  }
}

#endif

// One kind of failure, one status, with or without --json; with it, the error document says so.
TEST_F(OutputTest, ExitStatusesByKindInEveryCommand) {
  // With a profile in place, the player and transfer cases fail for the reason they are meant to
  // show and not because the file is missing.
  game.Write("voskplyr.sav", PatternBytes(10331));
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // 2 means the command line itself is wrong: an unknown word, a missing argument, a slot out of
  // range. 1 means a well-formed request that cannot be met. The same unknown key gives 1 for get,
  // which looks for a line, and 2 for set, which must know the key.
  const std::vector<Case> cases = {
      {{"frobnicate"}, 2},
      {{"where", "--bogus"}, 2},
      {{"where", "extra"}, 2},
      {{"get"}, 2},
      {{"get", "no_such_key"}, 1},
      {{"settings", "x"}, 2},
      {{"set", "no_such_key=1"}, 2},
      {{"set", "time_limit"}, 2},
      {{"set", "game_name=" + std::string(40, 'n')}, 1},
      {{"set", "game_name=\xe4\xb8\xad"}, 1},  // a character Windows-1252 lacks
      {{"set", "mp_gametype=Capture"}, 1},
      {{"set", "koth_limit=5"}, 1},  // no line of it
      {{"password", "login"}, 2},
      {{"player", "6"}, 2},
      {{"player", "1", "--macro", "11=x"}, 2},
      {{"player", "1", "--name", std::string(16, 'n')}, 1},
      {{"player", "1", "--macro", "1=" + std::string(40, 'm')}, 1},
      {{"transfer", "1", "6"}, 2},
      {{"token", "1.2.3"}, 1},
      {{"direct-ip", "300.1.1.1"}, 1},
      {{"restore"}, 1},
      {{"restore", "x"}, 2},
      {{"history", "other.txt"}, 2},
      {{"undo"}, 1},
      {{"undo", "--to", "0"}, 2},
      {{"help", "nothing"}, 2},
  };
  const std::string config = game.Read("vosk.cfg");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const CliRun text = Run(c.args);
    EXPECT_EQ(text.status, c.status) << text.err;
    std::vector<std::string> jsonArgs = c.args;
    // --json is an option of the program as a whole, so it goes before the command.
    jsonArgs.insert(jsonArgs.begin(), "--json");
    const CliRun json = Run(jsonArgs);
    EXPECT_EQ(json.status, c.status) << json.err;
    EXPECT_EQ(json.err.rfind("voskedit-cli: ", 0), 0u) << json.err;
    const JsonValue document = JsonReader::Parse(json.out);
    EXPECT_EQ(document["error"]["status"].text, std::to_string(c.status));
    const std::string& message = document["error"]["message"].text;
    // The prefix "voskedit-cli: " is 14 characters long, so the document's message must begin
    // right behind it. Only its first line is compared; with no newline in it, substr takes the
    // whole message.
    EXPECT_EQ(json.err.find(message.substr(0, message.find('\n'))), 14u) << json.err;
  }
  // Checked once at the end: none of the failing commands, in either form, may have changed a
  // file.
  EXPECT_EQ(game.Read("vosk.cfg"), config);
  EXPECT_EQ(game.Read("voskplyr.sav"), PatternBytes(10331));
}

TEST_F(OutputTest, AFileErrorNamesTheFileInTheDocument) {
  // A folder in the file's place is reported, never read.
  std::filesystem::remove(game.HostFile("vosk.cfg"));
  std::filesystem::create_directory(game.HostFile("vosk.cfg"));
  const CliRun run = Run({"--json", "settings"});
  // A file that cannot be read is status 3, apart from usage errors and refused requests.
  EXPECT_EQ(run.status, 3);
  const JsonValue document = JsonReader::Parse(run.out);
  EXPECT_EQ(document["error"]["file"].text, game.HostFile("vosk.cfg"));
  EXPECT_EQ(document["error"]["status"].text, "3");
}

TEST_F(OutputTest, EveryWriteTellsWhatItDidInJson) {
  game.Write("voskplyr.sav", PatternBytes(10331));
  game.Write("Startup.htm", "<html>shipped</html>");
  const std::string config = game.HostFile("vosk.cfg");
  const std::string profile = game.HostFile("voskplyr.sav");
  struct Case {
    std::vector<std::string> args;
    std::string file;  // the one file the document names as written
  };
  // The cases build on each other: restore needs the page direct-ip has changed, and undo takes
  // back the latest save of vosk.cfg, which is the password. time_limit goes from 30 to 45 and
  // stays there, as the check after the loop expects.
  const std::vector<Case> cases = {
      {{"set", "time_limit=45"}, config},
      {{"password", "squad"}, config},
      {{"player", "2", "--name", "Zed"}, profile},
      {{"transfer", "2", "3"}, profile},
      {{"direct-ip", "10.0.0.7"}, game.HostFile("Startup.htm")},
      {{"restore"}, game.HostFile("Startup.htm")},
      {{"undo", "vosk.cfg"}, config},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--json");
    // Every case gets the same input, though password is the one that asks for it.
    const CliRun run = Run(args, "new-secret\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const JsonValue document = JsonReader::Parse(run.out);
    EXPECT_EQ(document["changes"].kind, JsonValue::Kind::kArray);
    EXPECT_EQ(document["warnings"].kind, JsonValue::Kind::kArray);
    // Stops here if the count is wrong, since the next line reads the first entry.
    ASSERT_EQ(document["files"].items.size(), 1u) << run.out;
    EXPECT_EQ(document["files"][0].text, c.file);
  }
  const JsonValue set = JsonReader::Parse(Run({"--json", "set", "time_limit=50"}).out);
  EXPECT_EQ(set["changes"][0]["key"].text, "time_limit");
  EXPECT_EQ(set["changes"][0]["before"].text, "45");  // as the password's save was undone
  EXPECT_EQ(set["changes"][0]["after"].text, "50");
  const JsonValue player = JsonReader::Parse(Run({"--json", "player", "2", "--macro", "3=go"}).out);
  EXPECT_EQ(player["player"].kind, JsonValue::Kind::kNumber);
  EXPECT_EQ(player["changes"][0]["field"].text, "macro3");
  EXPECT_EQ(player["changes"][0]["after"].text, "go");
  const JsonValue same = JsonReader::Parse(Run({"--json", "set", "time_limit=50"}).out);
  EXPECT_TRUE(same["files"].items.empty());  // nothing written, nothing named

  const JsonValue history = JsonReader::Parse(Run({"--json", "history"}).out);
  ASSERT_FALSE(history.items.empty());
  const std::string& time = history[0]["time"].text;  // 2026-12-22T06:15:30.123456Z
  // 20 is the length of such a time without its fraction, as in 2026-12-22T06:15:30Z. The check
  // also guards the substr calls below, which throw when they start past the end.
  ASSERT_GE(time.size(), 20u);
  EXPECT_EQ(time.substr(4, 1) + time.substr(7, 1) + time.substr(10, 1) + time.substr(13, 1),
            "--T:");
  EXPECT_EQ(time.back(), 'Z');
  const JsonValue purge = JsonReader::Parse(Run({"--json", "history", "--purge", "--yes"}).out);
  EXPECT_EQ(purge["removed"].kind, JsonValue::Kind::kNumber);
  const JsonValue token = JsonReader::Parse(Run({"--json", "token", "10.0.0.7"}).out);
  // The plain output must begin with the very token the document gives; what follows it, such as a
  // newline, is left out of the comparison.
  EXPECT_EQ(token["token"].text,
            Run({"token", "10.0.0.7"}).out.substr(0, token["token"].text.size()));
}

TEST_F(OutputTest, JsonIsUtf8WithTheExactBytesBeside) {
#ifdef _WIN32
  GTEST_SKIP() << "a folder name on Windows is always Unicode";
#else
  TempDir dir;
  // The byte FF cannot occur in UTF-8, yet a folder name outside Windows may hold it.
  const std::string folder = dir.File("gf\xff");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  { std::ofstream(folder + "/vosk.cfg", std::ios::binary) << "time_limit       = 30\r\n"; }
  const CliRun run = RunCliWith({"--json", "--game-folder", folder, "where"});
  ASSERT_EQ(run.status, 0) << run.err;
  const JsonValue document = JsonReader::Parse(run.out);
  const std::string& host = document["host_folder"].text;
  // The last five bytes are g, f and the three bytes of U+FFFD, the replacement character that
  // stands in for FF.
  EXPECT_EQ(host.substr(host.size() - 5), "gf\xEF\xBF\xBD");
  const std::string& bytes = document["host_folder_bytes"].text;
  // The same name in hexadecimal, two digits a byte: 67 is g, 66 is f, and FF is the byte that the
  // readable field had to replace.
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "6766FF");
  EXPECT_TRUE(cli::IsUtf8(run.out));

  // An error naming the folder is valid UTF-8 too.
  const CliRun missing = RunCliWith({"--json", "--game-folder", folder + "/gone\xfe", "where"});
  // A folder that does not exist ends with 1. Its name adds a second invalid byte, FE, so the
  // error text has to be converted as well.
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(cli::IsUtf8(missing.out));
  EXPECT_NO_THROW(JsonReader::Parse(missing.out));
#endif
}

TEST(JsonText, C1IsEscapedOnlyForATerminal) {
  // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
  // \x9b.
  const cli::Json document = cli::Json::Object().Set("v", cli::Json::String("a\xc2\x9b"
                                                                            "b\x1b"));
  // For a terminal both controls are escaped. ESC is escaped in the other form too, since JSON
  // does not allow it raw in a string, while U+009B is allowed and stays as its two bytes.
  EXPECT_EQ(document.Dump(true), "{\n  \"v\": \"a\\u009Bb\\u001B\"\n}\n");
  EXPECT_EQ(document.Dump(false),
            "{\n  \"v\": \"a\xc2\x9b"
            "b\\u001B\"\n}\n");
  // In order: a byte UTF-8 never uses, an overlong zero, a surrogate, a sequence cut short, and a
  // value just above U+10FFFF. A string made from any of them must still be written out as valid
  // UTF-8.
  for (const char* bad : {"\xff", "\xc0\x80", "\xed\xa0\x80", "\xe4\xb8", "\xf4\x90\x80\x80"}) {
    EXPECT_FALSE(cli::IsUtf8(bad)) << bad;
    EXPECT_TRUE(cli::IsUtf8(cli::Json::String(bad).Dump())) << bad;
  }
}

TEST_F(OutputTest, PasswordsAreMaskedInGetAndInEveryDiffLine) {
  EXPECT_EQ(Run({"get", "login_password"}).out, "********\n");
  // get also accepts the beginning of a key. The mask has to follow the line that was found and
  // not the word typed, or a shortened key would reveal the password.
  EXPECT_EQ(Run({"get", "login_pass"}).out, "********\n");
  EXPECT_EQ(Run({"get", "login_password", "--show-passwords"}).out, "admin\n");
  EXPECT_EQ(Run({"get", "game_password"}).out, "\n");  // empty, and shown empty
  EXPECT_EQ(JsonReader::Parse(Run({"--json", "get", "login_password"}).out)["login_password"].text,
            "********");
  EXPECT_EQ(JsonReader::Parse(Run({"--json", "settings"}).out)["game_password"].text, "");

  // The spellings vary the case, the spacing, a tab and the quotes, so the mask cannot depend on
  // the layout the program itself writes.
  for (const std::string line :
       {"login_password=\"cleartext\"", "LOGIN_PASSWORD   =  \"cleartext\"",
        "Login_Password\t= cleartext"}) {
    SCOPED_TRACE(line);
    game.Write("vosk.cfg", Config("Fort", line));
    // time_limit stands right above the login line, so changing 30 to 31 brings the password into
    // the diff as an unchanged neighbour.
    const CliRun run = Run({"set", "--dry-run", "time_limit=31"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("cleartext"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("********"), std::string::npos) << run.out;
    const CliRun json = Run({"--json", "set", "--dry-run", "time_limit=31"});
    EXPECT_EQ(json.out.find("cleartext"), std::string::npos) << json.out;
    // Showing the password on request proves that the line really is part of the diff; the checks
    // above would otherwise pass on a diff without it.
    EXPECT_NE(Run({"set", "--dry-run", "--show-passwords", "time_limit=31"}).out.find("cleartext"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace vosk::testing
