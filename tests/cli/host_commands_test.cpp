// check, preset, several installations in one run, history show / diff: the commands a host of
// several servers uses.
#include <gtest/gtest.h>

#include "tests/support/demo_install.h"
#include "tests/support/json_reader.h"
#include "tests/support/run_cli.h"

namespace vosk {
namespace {

using testing::CliRun;
using testing::GameFixture;
using testing::JsonReader;
using testing::RunCliInGame;
using testing::RunCliWith;

// Runs the command line over one to three throwaway installations and checks exit statuses,
// printed text and the exact bytes left in the files. The fixture gives a, b and c the same demo
// config; a test then edits one copy as exact text through Replace, which throws when the text is
// absent, so a test cannot go on with an unedited file. Run works on one folder, RunOn on several
// in the order given, and TableRow reads one folder's result from the closing table. History is
// purged before and after every test, because the version numbers asserted here count from an
// empty history.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  if (at == std::string::npos) throw std::logic_error("no " + what);
  return text.replace(at, what.size(), with);
}

// The row of the closing table for a folder, its cells after the folder joined by one space.
std::string TableRow(const std::string& out, const std::string& folder) {
  // The last header is the one wanted: the output of the separate runs comes before the table and
  // might hold a similar line.
  const std::size_t table = out.rfind("\nfolder ");
  if (table == std::string::npos) return "no table";
  // The newline before and the space after make the whole folder name match, so a folder whose
  // name merely begins with this one is passed over, and so are the "== folder ==" headings.
  const std::size_t row = out.find("\n" + folder + " ", table + 1);
  if (row == std::string::npos) return "no row";
  // row stands on the newline, so one more skips it and the folder's length leads to the padding
  // behind it. A row "/x   done   -" thus gives "done -". If no newline follows, the length passed
  // to substr is far too large and is cut at the end of the text.
  const std::size_t start = row + 1 + folder.size();
  const std::string rest = out.substr(start, out.find('\n', start) - start);
  std::string cells;
  for (char ch : rest) {
    // Leading spaces are dropped and a run of spaces becomes one, so the expected text does not
    // depend on column widths, which change with the length of the temporary paths.
    if (ch == ' ' && (cells.empty() || cells.back() == ' ')) continue;  // column padding
    cells += ch;
  }
  return cells;
}

// Three installations that start out alike, with the data folder variable pointing at a fresh
// folder, so that a test can count on "no presets" at its start.
class HostCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const GameFixture* game : {&a, &b, &c}) {
      game->Write("vosk.cfg", testing::DemoConfigText());
      Purge(*game);
    }
  }
  void TearDown() override {
    for (const GameFixture* game : {&a, &b, &c}) Purge(*game);
  }
  static void Purge(const GameFixture& game) {
    // The status is not looked at, as there may be nothing to purge. Without --yes the command
    // would refuse here, having no terminal to ask at.
    RunCliInGame(game, {"history", "--purge", "--yes"});
  }
  CliRun Run(const GameFixture& game, std::vector<std::string> args, const std::string& in = {}) {
    return RunCliInGame(game, std::move(args), in);
  }
  // The command over several folders, each given with --game-folder.
  CliRun RunOn(std::initializer_list<const GameFixture*> games, std::vector<std::string> args) {
    std::vector<std::string> words;
    // The folders keep the caller's order, which the tests rely on when they index the JSON
    // "installations" array or expect a later folder not to run.
    for (const GameFixture* game : games)
      words.insert(words.end(), {"--game-folder", game->hostFolder()});
    words.insert(words.end(), args.begin(), args.end());
    return RunCliWith(words);
  }

  // data has to be declared before the variables that take its path: members are built in this
  // order and destroyed in reverse, so the folder outlives the settings that point at it.
  testing::TempDir data;
  testing::ScopedEnv dataHome{"XDG_DATA_HOME", data.path()};
#ifdef _WIN32
  testing::ScopedEnv appData{"APPDATA", data.path()};
#endif
  GameFixture a, b, c;
};

TEST_F(HostCommandsTest, CheckReportsByLineAndExitsOneWithFindings) {
  // The untouched demo config must have no findings, otherwise the exact output expected below
  // could not come from the one edit.
  EXPECT_EQ(Run(a, {"check"}).status, 0);
  // "4x5" has an allowed length of three, so it is the letter in the middle that makes it a bad
  // number.
  a.Write("vosk.cfg",
          Replace(testing::DemoConfigText(), "time_limit       = 30", "time_limit       = 4x5"));
  const CliRun text = Run(a, {"check"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out,
            "vosk.cfg:13: time_limit holds \"4x5\"; it takes 1 to 3 digits [bad-number]\n");

  const CliRun json = Run(a, {"--json", "check"});
  EXPECT_EQ(json.status, 1);
  const testing::JsonValue document = JsonReader::Parse(json.out);
  // Numbers are compared through the text the reader kept, hence "13" in quotes.
  EXPECT_EQ(document["findings"][0]["line"].text, "13");
  EXPECT_EQ(document["findings"][0]["kind"].text, "bad-number");
  EXPECT_EQ(document["findings"][0]["key"].text, "time_limit");

  EXPECT_EQ(Run(a, {"check", "--dry-run"}).status, 2);  // --dry-run goes with --fix
  EXPECT_EQ(Run(a, {"check", "extra"}).status, 2);
}

TEST_F(HostCommandsTest, CheckFixMakesLoneLfsCrLfAloneAndIsUndone) {
  // LF line ends from an editor of another system, and one value the fix must leave alone.
  std::string lf =
      Replace(testing::DemoConfigText(), "max_kills        = 100", "max_kills        = 1000");
  // Erasing the CR leaves at on the LF, so the next search starts behind the pair just handled and
  // the loop ends once no pair is left.
  for (std::size_t at = lf.find("\r\n"); at != std::string::npos; at = lf.find("\r\n", at)) {
    lf.erase(at, 1);
  }
  a.Write("vosk.cfg", lf);
  // The expected result carries the same max_kills edit as the input, so the two differ in line
  // ends alone.
  const std::string crlf =
      Replace(testing::DemoConfigText(), "max_kills        = 100", "max_kills        = 1000");

  const CliRun preview = Run(a, {"check", "--fix", "--dry-run"});
  // The preview exits 0 although max_kills is still wrong; the real fix below exits 1 for that
  // same value.
  EXPECT_EQ(preview.status, 0) << preview.err;
  // The diff spells the line ends out: a visible \n in the old line and \r\n in the new one, each
  // followed by the real newline. Without that the two lines would look alike.
  EXPECT_NE(preview.out.find("\n-time_limit       = 30\\n\n"), std::string::npos) << preview.out;
  EXPECT_NE(preview.out.find("\n+time_limit       = 30\\r\\n\n"), std::string::npos);
  EXPECT_EQ(preview.out.find("letmein"), std::string::npos);  // passwords masked
  EXPECT_EQ(a.Read("vosk.cfg"), lf);

  const CliRun fix = Run(a, {"check", "--fix"});
  EXPECT_EQ(fix.status, 1) << fix.err;  // the number the fix does not touch remains
  // 29 is the number of line ends in the demo config, as each of them was made a lone LF above. A
  // line added to that config changes this number.
  EXPECT_NE(fix.out.find("29 lone LFs made CR LF"), std::string::npos) << fix.out;
  EXPECT_NE(fix.out.find("max_kills"), std::string::npos) << fix.out;
  EXPECT_EQ(a.Read("vosk.cfg"), crlf);
  EXPECT_NE(Run(a, {"history"}).out.find("check --fix"), std::string::npos);

  // Undo has to bring back the exact bytes, lone LFs included, and not a tidied copy.
  ASSERT_EQ(Run(a, {"undo"}).status, 0);
  EXPECT_EQ(a.Read("vosk.cfg"), lf);
}

TEST_F(HostCommandsTest, PresetAppliedToTwoFoldersAndRefusedInAThirdLeavesItAsItWas) {
  // Only a differs from the demo config, so the preset saved from it carries a value that b does
  // not have yet.
  a.Write("vosk.cfg",
          Replace(testing::DemoConfigText(), "time_limit       = 30", "time_limit       = 45"));
  const CliRun save = Run(a, {"preset", "save", "night", "time_limit", "mp_gametype"});
  ASSERT_EQ(save.status, 0) << save.err;
  // The lines come in the order the keys were named at save. The game type is the demo config's
  // own, so applying it to b changes nothing and b's table row lists time_limit alone.
  EXPECT_EQ(RunCliWith({"preset", "show", "night"}).out, "time_limit = 45\nmp_gametype = 2\n");

  // c has no time_limit line: all or nothing there, while a and b are still changed.
  const std::string withoutLine =
      Replace(testing::DemoConfigText(), "time_limit       = 30\r\n", "");
  c.Write("vosk.cfg", withoutLine);
  // The folder that refuses stands in the middle, so the run has to go on past a failure. One
  // refusal is enough to make the whole run exit 1.
  const CliRun apply = RunOn({&b, &c, &a}, {"preset", "apply", "night"});
  EXPECT_EQ(apply.status, 1) << apply.err;
  EXPECT_EQ(b.Read("vosk.cfg"), a.Read("vosk.cfg"));
  EXPECT_EQ(c.Read("vosk.cfg"), withoutLine);
  EXPECT_NE(apply.out.find("== " + b.hostFolder() + " ==\ntime_limit: 30 -> 45\n"),
            std::string::npos)
      << apply.out;
  // The reason for the refusal goes to standard error, while the headings, the changes and the
  // table go to standard output.
  EXPECT_NE(apply.err.find("unchanged: time_limit (line not found)"), std::string::npos);
  // The table: one row per folder, what each run changed.
  EXPECT_EQ(TableRow(apply.out, b.hostFolder()), "done vosk.cfg: time_limit 30 -> 45");
  EXPECT_EQ(TableRow(apply.out, c.hostFolder()), "refused -");

  // --dry-run shows every diff and writes nothing.
  b.Write("vosk.cfg", testing::DemoConfigText());
  const CliRun dry = RunOn({&b, &c}, {"preset", "apply", "night", "--dry-run"});
  EXPECT_NE(dry.out.find("+time_limit       = 45"), std::string::npos) << dry.out;
  EXPECT_EQ(b.Read("vosk.cfg"), testing::DemoConfigText());
  EXPECT_EQ(c.Read("vosk.cfg"), withoutLine);
}

TEST_F(HostCommandsTest, SeveralInstallationsGiveOneJsonDocumentAndStopWhenAsked) {
  // An empty config has no time_limit line, which makes get fail for c and for no other folder.
  c.Write("vosk.cfg", "");
  // Document index follows argument order: 0 is a, 1 is c, 2 is b. Index 2 having status 0 shows
  // that the run went on after c failed.
  const CliRun json = RunOn({&a, &c, &b}, {"--json", "get", "time_limit"});
  EXPECT_EQ(json.status, 1);
  const testing::JsonValue document = JsonReader::Parse(json.out);
  EXPECT_EQ(document["installations"][0]["output"]["time_limit"].text, "30");
  EXPECT_EQ(document["installations"][1]["result"].text, "refused");
  // A failure's own document, as --json gives it for one installation.
  EXPECT_EQ(document["installations"][1]["output"]["error"]["status"].text, "1");
  EXPECT_EQ(document["installations"][2]["status"].text, "0");

  // c comes first and fails, so a is never started: its file keeps the demo bytes and its row
  // reads "not run".
  const CliRun stop = RunOn({&c, &a}, {"--stop-on-error", "set", "time_limit=50"});
  EXPECT_EQ(stop.status, 1);
  EXPECT_EQ(a.Read("vosk.cfg"), testing::DemoConfigText());
  EXPECT_EQ(TableRow(stop.out, a.hostFolder()), "not run -");

  // The commands of one installation, and contradicting choices, are usage errors.
  EXPECT_EQ(RunOn({&a, &b}, {"player", "1"}).status, 2);
  EXPECT_EQ(RunOn({&a, &b}, {"preset", "list"}).status, 2);
  EXPECT_EQ(RunCliWith({"--all", "--game-folder", a.hostFolder(), "where"}).status, 2);
}

TEST_F(HostCommandsTest, AllTakesEveryInstallationFound) {
#ifdef _WIN32
  GTEST_SKIP() << "finds Wine prefixes, which Windows does not use";
#endif
  testing::TempDir home;
  // HOME and the config folder point into an empty place and WINEPREFIX is unset, so a prefix
  // belonging to whoever runs the tests cannot be found. The run just below depends on finding
  // none and exiting 1.
  const testing::ScopedEnv homeVariable("HOME", home.path());
  const testing::ScopedEnv config("XDG_CONFIG_HOME", home.File("config"));
  const testing::ScopedEnv noPrefix("WINEPREFIX", std::nullopt);
  const CliRun none = RunCliWith({"--all", "where"});
  EXPECT_EQ(none.status, 1) << none.err;

  testing::MakeDemoInstallation(home.File(".wine"));
  const CliRun all = RunCliWith({"--all", "get", "time_limit"});
  EXPECT_EQ(all.status, 0) << all.err;
  // rfind with position 0 matches at the very start or not at all, so the heading must open the
  // output even for a single installation. The row is "done -" because get changes nothing.
  EXPECT_EQ(all.out.rfind("== " + home.File(".wine") + " ==\n30\n", 0), 0u) << all.out;
  EXPECT_EQ(TableRow(all.out, home.File(".wine")), "done -");
}

TEST_F(HostCommandsTest, PresetFilesAreCheckedWholeAndNamesStayInTheStore) {
  const std::string file = data.File("shared.preset");
  testing::WriteBytes(file, "# from a friend\ntime_limit = 20\nmax_kils = 5\n");
  const CliRun unknown = RunCliWith({"preset", "import", file});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("line 3: unknown key \"max_kils\""), std::string::npos) << unknown.err;
  // Here the key is known and its value is refused, which is reported by line in the same way.
  testing::WriteBytes(file, "time_limit = 20\nmp_numteams = 9\n");
  EXPECT_NE(RunCliWith({"preset", "import", file}).err.find("line 2: mp_numteams"),
            std::string::npos);
  // Both refused files began with a valid time_limit line. An empty list shows that no part of
  // them was kept.
  EXPECT_EQ(RunCliWith({"preset", "list"}).out, "no presets\n");

  testing::WriteBytes(file, "time_limit = 20\n");
  // The preset takes its name from the file: shared.preset becomes "shared", the name the export
  // and the list below use.
  ASSERT_EQ(RunCliWith({"preset", "import", file}).status, 0);
  EXPECT_EQ(RunCliWith({"preset", "import", file}).status, 1);  // kept already
  EXPECT_EQ(RunCliWith({"preset", "import", file, "--replace"}).status, 0);
  EXPECT_EQ(RunCliWith({"preset", "export", "shared"}).out, "time_limit = 20\n");
  EXPECT_EQ(RunCliWith({"--json", "preset", "list"}).out,
            "{\n  \"presets\": [\n    \"shared\"\n  ]\n}\n");

  // A name that could leave the store, is hidden or is empty is a usage error, status 2. A
  // well-formed name with no preset behind it gives 1, as "nothing" shows below.
  for (const char* name : {"../shared", ".x", "a/b", ""}) {
    EXPECT_EQ(RunCliWith({"preset", "show", name}).status, 2) << name;
  }
  EXPECT_EQ(RunCliWith({"preset", "show", "nothing"}).status, 1);
  EXPECT_EQ(RunCliWith({"preset", "frobnicate"}).status, 2);
  // Passwords stay out unless asked for.
  EXPECT_EQ(Run(a, {"preset", "save", "p", "login_password"}).status, 2);
  // With no keys named, the save succeeds and leaves passwords out silently. Naming a password key
  // without --with-passwords, as just above, is refused with 2.
  ASSERT_EQ(Run(a, {"preset", "save", "all"}).status, 0);
  EXPECT_EQ(RunCliWith({"preset", "export", "all"}).out.find("password"), std::string::npos);
  ASSERT_EQ(Run(a, {"preset", "save", "pw", "login_password", "--with-passwords"}).status, 0);
  EXPECT_EQ(RunCliWith({"preset", "show", "pw"}).out, "login_password = ********\n");
  EXPECT_EQ(RunCliWith({"preset", "show", "pw", "--show-passwords"}).out,
            "login_password = letmein\n");
  ASSERT_EQ(RunCliWith({"preset", "delete", "pw"}).status, 0);
  EXPECT_EQ(RunCliWith({"preset", "delete", "pw"}).status, 1);
}

TEST_F(HostCommandsTest, HistoryShowsAndComparesVersions) {
  // Versions count back from the newest, and each holds the file as it was before a save. After
  // these two saves version 1 has 40, version 2 has 30, and the file itself has 50.
  ASSERT_EQ(Run(a, {"set", "time_limit=40"}).status, 0);
  ASSERT_EQ(Run(a, {"set", "time_limit=50"}).status, 0);
  const CliRun show = Run(a, {"history", "show", "2"});
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("time_limit       = 30\n"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("login_password   = ********\n"), std::string::npos) << show.out;
  EXPECT_NE(Run(a, {"history", "show", "2", "--show-passwords"}).out.find("letmein"),
            std::string::npos);

  // The older version is named first, so the lines read as the change from 30 to 40.
  const CliRun between = Run(a, {"history", "diff", "2", "1"});
  EXPECT_NE(between.out.find("-time_limit       = 30\n+time_limit       = 40\n"), std::string::npos)
      << between.out;
  // A file name in place of the second number compares with the file as it is now, hence the 50.
  const CliRun now = Run(a, {"history", "diff", "2", "vosk.cfg"});
  EXPECT_NE(now.out.find("+++ vosk.cfg (now)\n"), std::string::npos) << now.out;
  EXPECT_NE(now.out.find("+time_limit       = 50\n"), std::string::npos) << now.out;
  // 9 is a proper number without a version behind it, status 1; x is no number at all, a usage
  // error with 2.
  EXPECT_EQ(Run(a, {"history", "show", "9"}).status, 1);
  EXPECT_EQ(Run(a, {"history", "show", "x"}).status, 2);

  // voskplyr.sav by slot and field.
  a.Write("voskplyr.sav", testing::DemoProfileBytes());
  // The file was put there directly, so this save is its first history entry and becomes version
  // 1, which the diff below compares with the current profile.
  ASSERT_EQ(Run(a, {"player", "2", "--macro", "3=go go"}).status, 0);
  const CliRun profile = Run(a, {"history", "diff", "1", "voskplyr.sav"});
  EXPECT_NE(profile.out.find("+player 2 macro 3 = go go\n"), std::string::npos) << profile.out;

  // Purging asks; with no terminal it needs --yes.
  EXPECT_EQ(Run(a, {"history", "--purge"}).status, 1);
  // The refused purge must have left the entries in place, otherwise the purge with --yes would
  // have nothing to prove.
  EXPECT_NE(Run(a, {"history"}).out, "no history\n");
  EXPECT_EQ(Run(a, {"history", "--purge", "--yes"}).status, 0);
  EXPECT_EQ(Run(a, {"history"}).out, "no history\n");
}

}  // namespace
}  // namespace vosk
