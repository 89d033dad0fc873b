// The server settings' load and save as the session does them: the rows of the table read
// and rewritten in vosk.cfg's own bytes.
#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "servercfg/server_settings.h"
#include "session/session.h"
#include "tests/servercfg/standard_config.h"
#include "tests/support/game_fixture.h"
#include "tests/support/part_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_edit.h"

namespace vosk::servercfg {
namespace {

using testing::WithLine;

using testing::GameFixture;

using testing::Lines;
using testing::R;
using testing::StandardConfig;

// The server settings' load and save through the session, on a game folder in a temporary
// folder: the file's bytes in, exactly the rewritten bytes out.
class ServerSettingsTest : public ::testing::Test {
 protected:
  // The fault hook is not part of the fixture and would outlive it. Clearing it here covers a test
  // that leaves early, as FAIL does, with a fault still set.
  void TearDown() override { SetFileFaultForTesting({}); }

  // The start-up load: the settings and ConfigText in one read.
  ShownSettings Load(std::string_view fileText) {
    game.Write("vosk.cfg", fileText);
    return LoadAsItIs();
  }
  // Loads whatever the folder holds, even no vosk.cfg at all, in a new session that replaces the
  // last one. The session is stored before the load, so if the load throws it can still be used,
  // as AnUnreadTextIsNeverWritten does; `state` then keeps its earlier content.
  ShownSettings LoadAsItIs() {
    session = std::make_unique<session::Session>(MakeFolderInstallation(game.hostFolder()));
    session->Open();
    const ShownSettings shown = session->LoadServerSettings();
    state = session->serverState();
    return shown;
  }

  // The panel's Save; `shown` then holds what the controls show.
  session::ServerSaveResult Save(ShownSettings& shown) {
    // On success `shown` is replaced by what the session read back; on a failure it keeps the
    // user's values, so the same save can be tried again. `state` is copied either way, because a
    // failed save may already have changed the text in memory.
    try {
      session::ServerSaveResult result = session->SaveServerSettings(shown, {});
      shown = result.shown;
      state = session->serverState();
      return result;
    } catch (...) {
      state = session->serverState();
      throw;
    }
  }

  // Any row other than login_password is taken as the squad password. The result tells whether a
  // line for the password was found in ConfigText; the file is not written.
  bool Shortcut(std::size_t row, const std::string& entered) {
    const bool found =
        session->ChangePassword(row == R("login_password") ? session::PasswordShortcut::kGame
                                                           : session::PasswordShortcut::kSquad,
                                entered);
    state = session->serverState();
    return found;
  }

  std::string File() const { return game.Read("vosk.cfg"); }

  // Declared before the session, so the session is destroyed first, while its folder still exists.
  GameFixture game;
  std::unique_ptr<session::Session> session;
  ServerState state;  // the session's, after each step
};

// lastRead keeps the stored characters, while the shown values are translated for the controls:
// the standard file stores mp_gametype as 3, replay as 1 and crosshairs_color as 2, which show as
// KOTH, Mission and green.
TEST_F(ServerSettingsTest, LoadShowsLastReadValues) {
  const ShownSettings shown = Load(StandardConfig());
  EXPECT_EQ(state.lastRead[R("game_name")], "Marsh Fort");
  EXPECT_EQ(state.lastRead[R("mp_NoCharAbilities")], "1");
  EXPECT_EQ(state.newPwGame, "admin");
  EXPECT_EQ(state.newPwSquad, "sq");
  EXPECT_EQ(shown[R("game_name")].text, "Marsh Fort");
  EXPECT_EQ(shown[R("red_password")].text, "rd");
  EXPECT_EQ(shown[R("maxplayers")].text, "12");
  EXPECT_EQ(shown[R("mp_gametype")].text, "KOTH");
  EXPECT_EQ(shown[R("replay")].text, "Mission");
  EXPECT_EQ(shown[R("crosshairs_color")].text, "green");
  EXPECT_EQ(shown[R("login_password")].text, "admin");
  EXPECT_EQ(shown[R("mp_NoWeaponRecoil")].state, SwitchState::kUnchecked);  // stored 1
  EXPECT_EQ(shown[R("mp_NoScopeDrift")].state, SwitchState::kChecked);      // stored 0
  EXPECT_EQ(shown[R("mp_NoCharAbilities")].state, SwitchState::kUnchecked);
  EXPECT_EQ(shown[R("destroybuild")].state, SwitchState::kChecked);  // stored 1, not inverted
  EXPECT_EQ(state.config.text, StandardConfig());
}

TEST_F(ServerSettingsTest, MissingFileIsCreatedAndEverythingReadsEmpty) {
  const ShownSettings shown = LoadAsItIs();
  // The load itself makes the file, with a single comment line that holds its path.
  EXPECT_EQ(File(), "//" + state.config.configPath + "\r\n");
  for (const std::string& value : state.lastRead) EXPECT_EQ(value, "");
  EXPECT_EQ(shown[R("mp_numteams")].text, "");
  // Nothing read: every box keeps the state it has.
  for (Setting box : {Setting::kNoWeaponRecoil, Setting::kNoScopeDrift, Setting::kNoCharAbilities,
                      Setting::kDestroyBuild}) {
    // Neither checked nor unchecked would be true of a value that was not read, and a save would
    // have to write one of them.
    EXPECT_EQ(shown[box].state, SwitchState::kKeep);
  }

  // Save then finds no old line anywhere and adds nothing.
  ShownSettings edited = shown;
  edited[R("time_limit")].text = "45";
  const auto outcome = Save(edited);
  EXPECT_EQ(File(), "//" + state.config.configPath + "\r\n");
  // The new time_limit is given up too: a row whose line is missing is reported here, not appended
  // to the file.
  EXPECT_EQ(outcome.notFound.size(), kSettingCount - 7);  // the kept rows are not looked for
}

// Shown values a test changes before Save.
struct Edit {
  // One change to a control. `isSwitch` decides which member counts: `state` for a box, `text` for
  // the others. Text() and Box() fill in the right one.
  const char* key;
  std::string text;
  SwitchState state = SwitchState::kUnchecked;
  bool isSwitch = false;
};

Edit Text(const char* key, std::string text) {
  return {key, std::move(text)};
}
Edit Box(const char* key, SwitchState state) {
  return {key, "", state, true};
}

// A case with no line changes expects the file back byte for byte. Each pair in `lineChanges` is
// applied to the result of the pair before it.
struct SaveCase {
  const char* name;
  std::vector<Edit> edits;
  std::vector<std::pair<std::string, std::string>> lineChanges;  // standard line -> new line
};

// GoogleTest finds this by the argument's type and prints the case's name in place of the bytes of
// the struct.
void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveCaseTest : public ServerSettingsTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveCaseTest, RewritesExactlyTheEditedLines) {
  ShownSettings shown = Load(StandardConfig());
  for (const Edit& edit : GetParam().edits) {
    ShownValue& value = shown[R(edit.key)];
    if (edit.isSwitch) {
      value.state = edit.state;
    } else {
      value.text = edit.text;
      // A text row is marked as edited, as it would be after typing. A switch needs no mark here,
      // since its state is compared with the stored value.
      value.edited = true;
    }
  }
  std::string expected = StandardConfig();
  for (const auto& [from, to] : GetParam().lineChanges) expected = WithLine(expected, from, to);
  const auto outcome = Save(shown);
  EXPECT_EQ(File(), expected);
  // The standard file has a line for each row that a save looks for, so anything listed here means
  // that a line was not recognised.
  EXPECT_TRUE(outcome.notFound.empty());
  EXPECT_EQ(state.config.text, expected);  // reloaded
}

// List rows are saved as positions: "Flag Ball" becomes 8, "No" becomes 0 and the colour "None"
// becomes 8. In TypedListTexts, "dm" and "Loop" fit no entry, so their lines stay as they were,
// while the typed 5 for mp_numteams is written as it stands. Numbers are not checked either, so
// "abc" goes into max_kills. An emptied timeout becomes 0 and an emptied maxplayers becomes 16.
// The inverted switches store 0 for a checked box, but destroybuild stores 0 for an unchecked one.
INSTANTIATE_TEST_SUITE_P(
    Rows, SaveCaseTest,
    ::testing::Values(SaveCase{"Nothing", {}, {}},
                      SaveCase{"QuotedKeepsClosingQuote",
                               {Text("game_name", "New Name"), Text("violet_password", "v2")},
                               {{"\"Marsh Fort\"", "\"New Name\""}, {"\"vio\"", "\"v2\""}}},
                      SaveCase{"EmptyPasswordIsTwoQuotes",
                               {Text("blue_password", "")},
                               {{"blue_password    = \"blu\"", "blue_password    = \"\""}}},
                      SaveCase{
                          "Numbers",
                          {Text("time_limit", "45"), Text("max_kills", "abc"), Text("timeout", "")},
                          {{"time_limit       = 30", "time_limit       = 45"},
                           {"max_kills        = 50", "max_kills        = abc"},
                           {"timeout          = 5", "timeout          = 0"}}},
                      SaveCase{"InvertedSwitches",
                               {Box("mp_NoWeaponRecoil", SwitchState::kChecked),
                                Box("mp_NoScopeDrift", SwitchState::kUnchecked),
                                Box("mp_NoCharAbilities", SwitchState::kChecked),
                                Box("destroybuild", SwitchState::kUnchecked)},
                               {{"mp_NoWeaponRecoil= 1", "mp_NoWeaponRecoil= 0"},
                                {"mp_NoScopeDrift  = 0", "mp_NoScopeDrift  = 1"},
                                {"mp_NoCharAbilities = 1", "mp_NoCharAbilities = 0"},
                                {"destroybuild     = 1", "destroybuild     = 0"}}},
                      SaveCase{"ListPositions",
                               {Text("mp_gametype", "Flag Ball"), Text("replay", "No"),
                                Text("crosshairs_color", "None")},
                               {{"mp_gametype      = 3", "mp_gametype      = 8"},
                                {"replay           = 1", "replay           = 0"},
                                {"crosshairs_color = 2", "crosshairs_color = 8"}}},
                      SaveCase{"TypedListTexts",
                               {Text("mp_numteams", "5"), Text("maxplayers", ""),
                                Text("mp_gametype", "dm"), Text("replay", "Loop")},
                               {{"mp_numteams      = 2", "mp_numteams      = 5"},
                                {"maxplayers       = 12", "maxplayers       = 16"}}},
                      SaveCase{"LoginAndSquadFromEditedValues",
                               {Text("login_password", "root"), Text("squad_password", "")},
                               {{"\"admin\"", "\"root\""}, {"\"sq\"", "\"\""}}}));

// No control is edited, yet the save fills in the empty numbers, such as 30 for time_limit and 16
// for maxplayers. The game type, the quoted name and the switch have no such default and keep
// their empty lines.
TEST_F(ServerSettingsTest, EmptyValuesTakeTheirDefaults) {
  const std::string file = Lines(
      {"time_limit       = ", "koth_limit       = ", "max_kills        = ", "startdelay       = ",
       "timeout          = ", "mp_numteams      = ", "maxplayers       = ", "mp_gametype      = ",
       "game_name        = \"\"", "mp_NoWeaponRecoil= "});
  ShownSettings shown = Load(file);
  Save(shown);
  EXPECT_EQ(File(), Lines({"time_limit       = 30", "koth_limit       = 10",
                           "max_kills        = 100", "startdelay       = 0", "timeout          = 0",
                           "mp_numteams      = 2", "maxplayers       = 16", "mp_gametype      = ",
                           "game_name        = \"\"", "mp_NoWeaponRecoil= "}));
  // The shown values come from the bytes just written, so the boxes now hold the defaults.
  EXPECT_EQ(shown[R("time_limit")].text, "30");
  EXPECT_EQ(shown[R("maxplayers")].text, "16");
}

// Reading a key respects capitals but looking for the old line does not. The value reads as empty,
// the save looks for `mp_gametype      = 0` and finds the line in capitals. The whole line is
// replaced, which is why the key comes out in small letters with CTF's position 5.
TEST_F(ServerSettingsTest, EmptyGameTypeIsLookedForAsZero) {
  ShownSettings shown = Load(Lines({"MP_GAMETYPE      = 0"}));  // other capitals: read as empty
  EXPECT_EQ(state.lastRead[R("mp_gametype")], "");
  shown[R("mp_gametype")].text = "CTF";
  Save(shown);
  EXPECT_EQ(File(), Lines({"mp_gametype      = 5"}));
}

// A Save straight after a load writes the file back byte for byte, whatever it holds.
TEST_F(ServerSettingsTest, SaveAfterLoadIsByteIdentical) {
  // Each text holds something the controls cannot show exactly, such as a game type of 12 or a
  // name that is too long. A save that wrote back the shown value instead of comparing it with the
  // loaded one would alter these lines.
  const std::string files[] = {
      StandardConfig(),
      // values no list entry fits, over-long values, Kills and Zone 0, odd switches
      Lines({"game_name        = \"A name far longer than fifteen\"", "time_limit       = 12345",
             "max_kills        = 0", "koth_limit       = 0", "mp_numteams      = 7",
             "maxplayers       = 1", "mp_gametype      = 12", "replay           = 01",
             "crosshairs_color = x", "mp_NoWeaponRecoil= 2", "destroybuild     = yes"}),
      // stored texts that read like list entries, though the file keeps positions
      Lines({"mp_gametype      = DM", "replay           = Cycle", "crosshairs_color = None"}),
      // duplicates, other capitals, stray text, lone LF, trailing spaces
      Lines({"time_limit       = 30", "time_limit       = 45", "Time_Limit       = 60",
             "game_name        = \"Bob\"", "GAME_NAME        = \"bob\"",
             "red_password     = \"r\"  trailing", "blue_password    = \"b\nc\"",
             "timeout          = 5   ", "  // comment", ""}),
  };
  for (const std::string& file : files) {
    ShownSettings shown = Load(file);
    Save(shown);
    EXPECT_EQ(File(), file);
  }
}

// A stored 0 is shown as the default, 100 kills or 10 for the zone, but lastRead keeps the "0".
// The save needs that stored form to find the old line.
TEST_F(ServerSettingsTest, KillsAndZoneStoredAsZero) {
  const std::string file = Lines({"max_kills        = 0", "koth_limit       = 0"});
  ShownSettings shown = Load(file);
  EXPECT_EQ(shown[R("max_kills")].text, "100");
  EXPECT_EQ(shown[R("koth_limit")].text, "10");
  EXPECT_EQ(state.lastRead[R("max_kills")], "0");

  // Once the user has set the box, even to what it showed, its value goes over the 0.
  shown[R("max_kills")].edited = true;
  // This row is both changed and marked, while max_kills is only marked: the first goes from 0 to
  // 7, the second from 0 to the 100 it already showed. Without the mark both zeros would stay, as
  // in the byte-identical test above.
  shown[R("koth_limit")].text = "7";
  shown[R("koth_limit")].edited = true;
  Save(shown);
  EXPECT_EQ(File(), Lines({"max_kills        = 100", "koth_limit       = 7"}));
}

TEST_F(ServerSettingsTest, SpliceGuardReplacesWholeValuesOnly) {
  // The first unquoted line gives 3; the 30 below it is another value, not 3 and a 0.
  ShownSettings shown = Load(Lines({"time_limit       = 3", "time_limit       = 30",
                                    "time_limit       = 3 ", "time_limit       = 3\t// x"}));
  // The save looks for the old value 3 and may replace it only where the value ends: at the line's
  // end, a space or a tab. Matching the start alone would turn the 30 into 450.
  shown[R("time_limit")].text = "45";
  Save(shown);
  EXPECT_EQ(File(), Lines({"time_limit       = 45", "time_limit       = 30",
                           "time_limit       = 45 ", "time_limit       = 45\t// x"}));

  // A quoted value: the last line gives "Bo"; "Bobby" stays whole.
  shown = Load(Lines({"game_name        = \"Bobby\"", "game_name        = \"Bo\""}));
  // Quoted rows take the last line's value, unlike the unquoted ones, where the first counts. The
  // closing quote has to match as well, or "Bobby" would become "Newbby".
  shown[R("game_name")].text = "New";
  Save(shown);
  EXPECT_EQ(File(), Lines({"game_name        = \"Bobby\"", "game_name        = \"New\""}));

  // A key in other capitals reads as empty; the bare prefix no longer splices into it.
  shown = Load(Lines({"Max_Kills        = 45", "MAXPLAYERS       = 8"}));
  // With an empty old value the text looked for is only `max_kills        = `, which also begins
  // the line that holds 45. Putting the 20 in there would give 2045, so the line has to count as
  // not found.
  shown[R("max_kills")].text = "20";
  const auto outcome = Save(shown);
  EXPECT_EQ(File(), Lines({"Max_Kills        = 45", "MAXPLAYERS       = 8"}));
  const std::set<std::size_t> missed(outcome.notFound.begin(), outcome.notFound.end());
  EXPECT_TRUE(missed.count(R("max_kills")));
  // This row was not edited. It reads as empty, so the save tries to give it its default and
  // misses the line in the same way.
  EXPECT_TRUE(missed.count(R("maxplayers")));
}

// The reader is more lenient than the writer. It accepts `time_limit = 30`, but the save looks for
// the key padded to its usual column. It also drops characters, so "a=b" reads as "ab", and no
// line holds "ab". All three edits therefore find no line, and the file stays as it is.
TEST_F(ServerSettingsTest, OtherSpacingAndDroppedCharactersLeaveTheLine) {
  const std::string file =
      Lines({"time_limit = 30", "red_password     = \"a=b\"", "game_name        = \"x\"\"y\""});
  ShownSettings shown = Load(file);
  EXPECT_EQ(shown[R("time_limit")].text, "30");
  EXPECT_EQ(shown[R("red_password")].text, "ab");
  shown[R("time_limit")].text = "45";
  shown[R("red_password")].text = "new";
  shown[R("game_name")].text = "new";
  Save(shown);
  EXPECT_EQ(File(), file);
}

// Each line that holds the old value is rewritten, not just the one the value was read from. A
// line with the same key and another value is left alone, as the tests above show.
TEST_F(ServerSettingsTest, DuplicateLinesAreBothRewritten) {
  ShownSettings shown = Load(Lines({"replay           = 2", "replay           = 2"}));
  shown[R("replay")].text = "No";
  Save(shown);
  EXPECT_EQ(File(), Lines({"replay           = 0", "replay           = 0"}));
}

TEST_F(ServerSettingsTest, FailedSaveKeepsFileAndUserValues) {
  const std::string file = StandardConfig();
  ShownSettings shown = Load(file);
  shown[R("time_limit")].text = "45";
  shown[R("startdelay")].text = "";
  // Only writing calls fail; reads go through, so the save gets as far as putting its bytes on the
  // disk.
  SetFileFaultForTesting([](const FileCallInfo& call) { return call.writing ? ENOSPC : 0; });
  try {
    Save(shown);
    FAIL() << "the save did not fail";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), game.HostFile("vosk.cfg"));
    EXPECT_EQ(error.reason(), SystemReason(ENOSPC));
  }
  EXPECT_EQ(File(), file);
  // The file keeps its old bytes, but the text in memory already has the new value.
  EXPECT_NE(state.config.text.find("time_limit       = 45\r\n"), std::string::npos);

  // The same values saved again once the disk has room.
  SetFileFaultForTesting({});
  // The retry starts from a text that already says 45 while the file still says 30. Both lines
  // must reach the file, so the save cannot conclude from its own text that nothing is left to
  // write.
  Save(shown);
  EXPECT_EQ(File(), WithLine(WithLine(file, "time_limit       = 30", "time_limit       = 45"),
                             "startdelay       = 10", "startdelay       = 0"));
}

// A shortcut replaces the password in the text in memory and leaves the file for a later save. The
// login goes from admin to xyz to abcdef, and newPwGame follows each step.
TEST_F(ServerSettingsTest, PasswordShortcutsChangeConfigTextOnly) {
  const std::string file = StandardConfig();
  Load(file);
  EXPECT_TRUE(Shortcut(R("login_password"), "xyz"));
  EXPECT_EQ(File(), file);
  const std::string withXyz = WithLine(file, "\"admin\"", "\"xyz\"");
  EXPECT_EQ(state.config.text, withXyz);
  EXPECT_EQ(state.newPwGame, "xyz");

  // A second entry before any save replaces the first; squad leaves login alone.
  EXPECT_TRUE(Shortcut(R("login_password"), "abcdef"));
  EXPECT_TRUE(Shortcut(R("squad_password"), ""));
  // These values are rebuilt from the last read, with no edit by the user. The save still has to
  // write the passwords set by the shortcuts and not put the loaded ones back.
  ShownSettings shown = ShownFromLastRead(state);
  Save(shown);
  EXPECT_EQ(File(), WithLine(WithLine(file, "\"admin\"", "\"abcdef\""), "\"sq\"", "\"\""));
  EXPECT_EQ(state.newPwGame, "abcdef");
}

// The first save already puts xyz in the file. The second starts from the last-read values and
// must not turn the password back into the empty one that was loaded.
TEST_F(ServerSettingsTest, PasswordShortcutThenBothSaves) {
  Load(Lines({"login_password   = \"\"", "squad_password   = \"s\""}));
  Shortcut(R("login_password"), "xyz");
  // The command line's write of ConfigText, then the server settings Save.
  session->SaveConfigText({});
  EXPECT_EQ(File(), Lines({"login_password   = \"xyz\"", "squad_password   = \"s\""}));
  ShownSettings shown = ShownFromLastRead(state);
  Save(shown);
  EXPECT_EQ(File(), Lines({"login_password   = \"xyz\"", "squad_password   = \"s\""}));
}

// Without a login_password line the shortcut reports false and adds none, and the later save does
// not bring the refused password in.
TEST_F(ServerSettingsTest, PasswordShortcutWithoutLineChangesNothing) {
  const std::string file = Lines({"squad_password   = \"s\""});
  Load(file);
  EXPECT_FALSE(Shortcut(R("login_password"), "xyz"));
  EXPECT_EQ(state.config.text, file);
  ShownSettings shown = ShownFromLastRead(state);
  Save(shown);
  EXPECT_EQ(File(), file);
}

// Loading from a string has to leave the same state as loading from the file, including the
// fingerprint of the bytes taken to be on disk.
TEST_F(ServerSettingsTest, LoadFromTextIsTheLoadFromTheFile) {
  const std::string file = StandardConfig();
  const ShownSettings fromFile = Load(file);
  ServerState other;
  const ShownSettings fromText = LoadServerSettingsFromText(other, file);
  EXPECT_EQ(other.lastRead, state.lastRead);
  EXPECT_EQ(other.newPwGame, "admin");
  EXPECT_EQ(other.config.text, file);
  EXPECT_TRUE(other.config.loaded);
  EXPECT_EQ(other.config.onDisk, FingerprintOf(file));
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    EXPECT_EQ(fromText[row].text, fromFile[row].text);
    EXPECT_EQ(fromText[row].state, fromFile[row].state);
  }
}

// The session's save: no I/O until the bytes are ready, and values from the bytes written.
TEST_F(ServerSettingsTest, PureSaveGivesWhatTheFileSaveGives) {
  const std::string file = StandardConfig();
  ShownSettings shown = Load(file);
  ServerState pure;
  ShownSettings pureShown = LoadServerSettingsFromText(pure, file);
  // Both sets of controls get the same edits, so any difference afterwards comes from the way of
  // saving.
  for (ShownSettings* s : {&shown, &pureShown}) {
    (*s)[Setting::kTimeLimit].text = "45";
    (*s)[Setting::kTimeLimit].edited = true;
    (*s)[Setting::kGameName].text = "Fort";
    (*s)[Setting::kDestroyBuild].state = SwitchState::kUnchecked;
  }
  Save(shown);
  // The rewrite changes only the state in memory and leaves `modified` set. The caller writes
  // config.text and then calls AdoptWrittenText, which clears the flag, takes the new fingerprint
  // and reads the values again. Adopting before the write succeeded would record bytes that are
  // not on disk.
  const SaveOutcome outcome = RewriteForSave(pure, pureShown, RequireCodec(1252));
  EXPECT_TRUE(outcome.onePass);
  EXPECT_TRUE(outcome.changed);
  EXPECT_TRUE(pure.config.modified);
  EXPECT_EQ(pure.config.text, File());  // exactly the bytes to write
  pureShown = AdoptWrittenText(pure);
  EXPECT_FALSE(pure.config.modified);
  EXPECT_EQ(pure.config.onDisk, FingerprintOf(File()));
  EXPECT_EQ(pure.lastRead, state.lastRead);
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    EXPECT_EQ(pureShown[row].text, shown[row].text);
    EXPECT_EQ(pureShown[row].state, shown[row].state);
  }
}

// ConfigText is written as it was read, with a line end added only where the text has none.
TEST_F(ServerSettingsTest, ConfigTextIsWrittenAsReadWithALineEndWhereMissing) {
  const struct {
    std::string file;
    std::string written;
  } cases[] = {
      {"a = 1\r\nb = \"x\"\r\n", "a = 1\r\nb = \"x\"\r\n"},
      {"a = 1\n", "a = 1\n"},
      {"a\r", "a\r"},
      {"a = 1", "a = 1\r\n"},
  };
  // CR LF, a lone LF and a lone CR all count as a line end, so only the last text grows, by a CR
  // LF.
  for (const auto& c : cases) {
    Load(c.file);
    EXPECT_EQ(state.config.text, c.file);
    const session::SaveStatus first = session->SaveConfigText({});
    EXPECT_EQ(first,
              c.file == c.written ? session::SaveStatus::kUnchanged : session::SaveStatus::kSaved);
    // The second save writes nothing even where the first added a line end, because the session
    // has taken over the bytes it wrote.
    EXPECT_EQ(session->SaveConfigText({}), session::SaveStatus::kUnchanged);
    EXPECT_EQ(File(), c.written);
  }
}

TEST_F(ServerSettingsTest, AnUnreadTextIsNeverWritten) {
  game.Write("vosk.cfg", "a = 1\r\n");
  const std::string config = game.HostFile("vosk.cfg");
  // Only reads of vosk.cfg itself fail, so opening the session still works and the load is the
  // step that throws.
  SetFileFaultForTesting(
      [&](const FileCallInfo& call) { return !call.writing && call.file == config ? EIO : 0; });
  EXPECT_THROW(LoadAsItIs(), FileError);
  SetFileFaultForTesting({});
  // The fault is gone by now, so the refusals below come from the session knowing that it has no
  // text, not from a failing call. Otherwise a save could put a text that was never read over the
  // user's file.
  ShownSettings shown = session->Shown();
  shown[R("time_limit")].text = "45";
  shown[R("time_limit")].edited = true;
  EXPECT_THROW(session->SaveServerSettings(shown, {}), Refusal);
  EXPECT_THROW(session->SaveConfigText({}), Refusal);
  EXPECT_EQ(File(), "a = 1\r\n");
}

TEST_F(ServerSettingsTest, AMissingFolderOrAnEmptyKeyCreatesNothing) {
  // LoadAsItIs is not used here, because its load would create the file whose absence is checked.
  session = std::make_unique<session::Session>(MakeFolderInstallation(game.hostFolder()));
  session->Open();
  // The key is checked before the file is touched, so a bad call does not leave a new vosk.cfg
  // behind.
  EXPECT_THROW(session->ReadValue(""), std::invalid_argument);
  EXPECT_FALSE(game.Has("vosk.cfg"));
  // A missing file is created by the load, but a missing folder is an error, and the load must not
  // make it again.
  std::filesystem::remove_all(game.hostFolder());
  EXPECT_THROW(session->LoadServerSettings(), FileError);
  EXPECT_FALSE(std::filesystem::exists(game.hostFolder()));
}

// The command line's set reads vosk.cfg in place where it can hold it, else whole: both give
// the same bytes, the same changes and the same history record, on files of every shape.
TEST(SetServerValues, HeldInPlaceOrReadWholeWritesTheSame) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"the standard file", StandardConfig()},
      {"no final line end", "// x\r\ntime_limit       = 30"},
      {"a repeated key and one in a comment",
       "// time_limit       = 30\r\ntime_limit       = 30\r\ntime_limit       = 30\r\n"},
      {"lone LFs", "game_name        = \"A\"\ntime_limit       = 30\r\nmax_kills        = 9\n"},
      {"the line not there", "game_name        = \"A\"\r\n"},
  };
  {
    GameFixture probe;
    probe.Write("vosk.cfg", "a = 1\r\n");
    if (!HoldFileForReading(probe.HostFile("vosk.cfg"))) {
      GTEST_SKIP() << "no file is held here: both ways are the whole read";
    }
  }
  // Some of the texts lack the line for one of these two keys, so both ways of reading also meet a
  // value that has no place to go.
  const session::SettingValues values = {{Setting::kTimeLimit, "45"}, {Setting::kGameName, "Held"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // What a run leaves behind that must not depend on how the file was read. The history entry's
    // time is left out, since it can differ between runs.
    struct Outcome {
      std::string file;
      session::SaveStatus status;
      std::vector<session::ValueChange> changes;
      std::string summary;
    };
    // Makes one edit in a game folder and a history folder of its own, so no run sees the file or
    // the entries of another. On Linux `whole` keeps a second descriptor open for writing, which
    // stops the file from being held; on other systems it has no effect. A `partBytes` of 16 makes
    // the passes cross many part borders even in these short texts.
    const auto run = [&](bool whole, std::size_t partBytes) {
      const testing::ScopedPartBytes parts(partBytes);
      GameFixture game;
      testing::TempDir state;
      game.Write("vosk.cfg", c.text);
#ifdef __linux__
      // Open for writing elsewhere, the file cannot be held: it is read whole.
      const int writer = whole ? ::open(game.HostFile("vosk.cfg").c_str(), O_WRONLY) : -1;
#else
      (void)whole;
#endif
      session::Session session(MakeFolderInstallation(game.hostFolder()));
      session.Open();
      session.EnableHistory(state.File("voskedit"));
      const session::ServerEditResult result = session.SetServerValues(values, {});
#ifdef __linux__
      // Closed only after the edit. Closed sooner, the file could be held again, and the test
      // would compare that way with itself.
      if (writer >= 0) ::close(writer);
#endif
      Outcome outcome{game.Read("vosk.cfg"), result.status, result.changes, ""};
      const std::vector<session::HistoryEntry> entries = session.history()->List("vosk.cfg");
      if (!entries.empty()) {
        outcome.summary = entries[0].summary;
        // The entry keeps the bytes from before the edit, so reading it gives the case's own text.
        EXPECT_EQ(session.history()->Read(entries[0]), c.text);
      }
      return outcome;
    };
    const Outcome whole = run(true, 0);
    // Held, and held with the passes in parts of a few bytes (as a large file has them).
    for (const std::size_t partBytes : {std::size_t{0}, std::size_t{16}}) {
      SCOPED_TRACE(partBytes);
      const Outcome held = run(false, partBytes);
      EXPECT_EQ(held.file, whole.file);
      EXPECT_EQ(held.status, whole.status);
      EXPECT_EQ(held.summary, whole.summary);
      // An assertion, not an expectation: the loop below indexes both lists by the length of one.
      ASSERT_EQ(held.changes.size(), whole.changes.size());
      for (std::size_t i = 0; i < held.changes.size(); ++i) {
        EXPECT_EQ(held.changes[i].setting, whole.changes[i].setting);
        EXPECT_EQ(held.changes[i].before, whole.changes[i].before);
        EXPECT_EQ(held.changes[i].after, whole.changes[i].after);
      }
    }
  }
}

}  // namespace
}  // namespace vosk::servercfg
