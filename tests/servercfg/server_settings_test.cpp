#include "servercfg/server_settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <set>
#include <vector>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "tests/support/game_fixture.h"
#include "tests/support/text_edit.h"

namespace vosk::servercfg {
namespace {

using testing::WithLine;

using testing::GameFixture;

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// A vosk.cfg as the game writes it: every one of the 22 settings once, plus a comment.
std::string StandardConfig() {
  return Lines({
      "// Iron Marsh server",        "game_name        = \"Marsh Fort\"",
      "game_password    = \"join\"", "blue_password    = \"blu\"",
      "red_password     = \"rd\"",   "yellow_password  = \"yel\"",
      "violet_password  = \"vio\"",  "login_password   = \"admin\"",
      "squad_password   = \"sq\"",   "time_limit       = 30",
      "koth_limit       = 5",        "max_kills        = 50",
      "startdelay       = 10",       "timeout          = 5",
      "mp_numteams      = 2",        "maxplayers       = 12",
      "mp_gametype      = 3",        "replay           = 1",
      "mp_NoWeaponRecoil= 1",        "mp_NoScopeDrift  = 0",
      "mp_NoCharAbilities = 1",      "destroybuild     = 1",
      "crosshairs_color = 2",
  });
}

class ServerSettingsTest : public ::testing::Test {
 protected:
  void TearDown() override { SetFileFaultForTesting({}); }

  // The start-up pair: the settings, then ConfigText.
  ShownSettings Load(std::string_view fileText) {
    game.Write("vosk.cfg", fileText);
    state.config.configPath = game.gameFolder() + kConfigFileName;
    ShownSettings shown = LoadServerSettings(game.installation(), state);
    LoadConfigText(game.installation(), state.config);
    return shown;
  }

  SaveOutcome Save(ShownSettings& shown) {
    return SaveServerSettings(game.installation(), state, shown);
  }

  std::string File() const { return game.Read("vosk.cfg"); }

  GameFixture game;
  ServerState state;
};

std::size_t R(std::string_view key) {
  return SettingRow(key);
}

TEST(ServerSettingTableTest, RowsControlsAndPrefixes) {
  struct Expected {
    const char* key;
    const char* control;
    const char* lastReadField;
    int boxLength;
  };
  // The panel's order, top to bottom, then the three settings with controls elsewhere.
  const Expected expected[] = {
      {"game_name", "newname", "gamename", 15},
      {"game_password", "newgame", "gamepass", 15},
      {"blue_password", "newblue", "bluepass", 15},
      {"red_password", "newred", "redpass", 15},
      {"yellow_password", "newyello", "yellowpass", 15},
      {"violet_password", "newviolet", "violetpass", 15},
      {"time_limit", "newtime", "gametime", 3},
      {"koth_limit", "newzone", "zonetime", 2},
      {"max_kills", "newkill", "killlimit", 3},
      {"startdelay", "newdelay", "startdelay", 2},
      {"timeout", "newspawn", "respawn", 2},
      {"mp_numteams", "newnum", "teamnum", 0},
      {"maxplayers", "newplay", "playnum", 0},
      {"mp_gametype", "Combo2", "gametype", 0},
      {"replay", "Combo3", "mapreplay", 0},
      {"mp_NoWeaponRecoil", "recl", "recoil", 0},
      {"mp_NoScopeDrift", "sd", "drift", 0},
      {"mp_NoCharAbilities", "plble", "plyab", 0},
      {"destroybuild", "destb", "buildings", 0},
      {"crosshairs_color", "Combo1", "crosshairs", 0},
      {"login_password", "", "pwgametxt", 0},
      {"squad_password", "", "pwsquadtxt", 0},
  };
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    const ServerSetting& s = ServerSettingTable[row];
    SCOPED_TRACE(s.key);
    EXPECT_STREQ(s.key, expected[row].key);
    EXPECT_STREQ(s.control, expected[row].control);
    EXPECT_STREQ(s.lastReadField, expected[row].lastReadField);
    EXPECT_EQ(s.boxLength, expected[row].boxLength);
    // The key padded to 17 columns, "= ", and an opening quote for the quoted settings; the
    // one longer key takes " = ".
    const std::string key = s.key;
    std::string prefix = key.size() < 17    ? key + std::string(17 - key.size(), ' ') + "= "
                         : key.size() == 17 ? key + "= "
                                            : key + " = ";
    if (IsQuoted(s.kind)) prefix += '"';
    EXPECT_EQ(s.prefix, prefix);
    EXPECT_EQ(FindSetting(key), row);
  }
  EXPECT_EQ(FindSetting("Time_Limit"), std::nullopt);
  EXPECT_STREQ(ServerSettingTable[R("mp_NoCharAbilities")].prefix, "mp_NoCharAbilities = ");
  EXPECT_STREQ(ServerSettingTable[R("mp_NoWeaponRecoil")].prefix, "mp_NoWeaponRecoil= ");
}

TEST(ServerSettingTableTest, ReadAndSaveOrders) {
  auto keys = [](const std::array<Setting, kSettingCount>& order) {
    std::vector<std::string> out;
    for (Setting setting : order) out.push_back(TableRow(setting).key);
    return out;
  };
  EXPECT_EQ(keys(kSettingReadOrder),
            (std::vector<std::string>{"game_password",      "red_password",
                                      "blue_password",      "game_name",
                                      "max_kills",          "time_limit",
                                      "koth_limit",         "yellow_password",
                                      "violet_password",    "crosshairs_color",
                                      "startdelay",         "timeout",
                                      "mp_gametype",        "replay",
                                      "destroybuild",       "mp_NoScopeDrift",
                                      "mp_NoCharAbilities", "mp_NoWeaponRecoil",
                                      "mp_numteams",        "maxplayers",
                                      "squad_password",     "login_password"}));
  EXPECT_EQ(keys(kSettingSaveOrder),
            (std::vector<std::string>{
                "red_password",      "blue_password",   "game_name",       "game_password",
                "yellow_password",   "violet_password", "login_password",  "squad_password",
                "time_limit",        "koth_limit",      "max_kills",       "crosshairs_color",
                "timeout",           "startdelay",      "mp_gametype",     "replay",
                "mp_NoWeaponRecoil", "destroybuild",    "mp_NoScopeDrift", "mp_NoCharAbilities",
                "maxplayers",        "mp_numteams"}));
}

TEST(ServerSettingTableTest, ListEntriesAndInitialTexts) {
  const auto& gameType = ServerSettingTable[R("mp_gametype")];
  ASSERT_EQ(gameType.entries.size(), 9u);
  EXPECT_STREQ(gameType.entries[6], "S and D");
  EXPECT_STREQ(gameType.initialText, "Game Type");
  const auto& players = ServerSettingTable[R("maxplayers")];
  ASSERT_EQ(players.entries.size(), 15u);
  EXPECT_STREQ(players.entries[0], "2");
  EXPECT_STREQ(players.entries[14], "16");
  EXPECT_STREQ(ServerSettingTable[R("mp_numteams")].initialText, "# of Teams");
  EXPECT_STREQ(ServerSettingTable[R("replay")].entries[2], "Cycle");
  EXPECT_STREQ(ServerSettingTable[R("crosshairs_color")].entries[8], "None");
}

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
  state.config.configPath = game.gameFolder() + kConfigFileName;
  const ShownSettings shown = LoadServerSettings(game.installation(), state);
  EXPECT_EQ(File(), "//" + state.config.configPath + "\r\n");
  for (const std::string& value : state.lastRead) EXPECT_EQ(value, "");
  EXPECT_EQ(shown[R("mp_numteams")].text, "");
  // Nothing read: every box keeps the state it has.
  for (Setting box : {Setting::kNoWeaponRecoil, Setting::kNoScopeDrift, Setting::kNoCharAbilities,
                      Setting::kDestroyBuild}) {
    EXPECT_EQ(shown[box].state, SwitchState::kKeep);
  }

  // Save then finds no old line anywhere and adds nothing.
  LoadConfigText(game.installation(), state.config);
  ShownSettings edited = shown;
  edited[R("time_limit")].text = "45";
  const SaveOutcome outcome = Save(edited);
  EXPECT_EQ(File(), "//" + state.config.configPath + "\r\n");
  EXPECT_EQ(outcome.notFound.size(), kSettingCount - 7);  // the kept rows are not looked for
}

// Shown values a test changes before Save.
struct Edit {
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

struct SaveCase {
  const char* name;
  std::vector<Edit> edits;
  std::vector<std::pair<std::string, std::string>> lineChanges;  // standard line -> new line
};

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
      value.edited = true;
    }
  }
  std::string expected = StandardConfig();
  for (const auto& [from, to] : GetParam().lineChanges) expected = WithLine(expected, from, to);
  const SaveOutcome outcome = Save(shown);
  EXPECT_EQ(File(), expected);
  EXPECT_TRUE(outcome.notFound.empty());
  EXPECT_EQ(state.config.text, expected);  // reloaded
}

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
  EXPECT_EQ(shown[R("time_limit")].text, "30");
  EXPECT_EQ(shown[R("maxplayers")].text, "16");
}

TEST_F(ServerSettingsTest, EmptyGameTypeIsLookedForAsZero) {
  ShownSettings shown = Load(Lines({"MP_GAMETYPE      = 0"}));  // other capitals: read as empty
  EXPECT_EQ(state.lastRead[R("mp_gametype")], "");
  shown[R("mp_gametype")].text = "CTF";
  Save(shown);
  EXPECT_EQ(File(), Lines({"mp_gametype      = 5"}));
}

// A Save straight after a load writes the file back byte for byte, whatever it holds.
TEST_F(ServerSettingsTest, SaveAfterLoadIsByteIdentical) {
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

TEST_F(ServerSettingsTest, KillsAndZoneStoredAsZero) {
  const std::string file = Lines({"max_kills        = 0", "koth_limit       = 0"});
  ShownSettings shown = Load(file);
  EXPECT_EQ(shown[R("max_kills")].text, "100");
  EXPECT_EQ(shown[R("koth_limit")].text, "10");
  EXPECT_EQ(state.lastRead[R("max_kills")], "0");

  // Once the user has set the box, even to what it showed, its value goes over the 0.
  shown[R("max_kills")].edited = true;
  shown[R("koth_limit")].text = "7";
  shown[R("koth_limit")].edited = true;
  Save(shown);
  EXPECT_EQ(File(), Lines({"max_kills        = 100", "koth_limit       = 7"}));
}

TEST_F(ServerSettingsTest, SpliceGuardReplacesWholeValuesOnly) {
  // The first unquoted line gives 3; the 30 below it is another value, not 3 and a 0.
  ShownSettings shown = Load(Lines({"time_limit       = 3", "time_limit       = 30",
                                    "time_limit       = 3 ", "time_limit       = 3\t// x"}));
  shown[R("time_limit")].text = "45";
  Save(shown);
  EXPECT_EQ(File(), Lines({"time_limit       = 45", "time_limit       = 30",
                           "time_limit       = 45 ", "time_limit       = 45\t// x"}));

  // A quoted value: the last line gives "Bo"; "Bobby" stays whole.
  shown = Load(Lines({"game_name        = \"Bobby\"", "game_name        = \"Bo\""}));
  shown[R("game_name")].text = "New";
  Save(shown);
  EXPECT_EQ(File(), Lines({"game_name        = \"Bobby\"", "game_name        = \"New\""}));

  // A key in other capitals reads as empty; the bare prefix no longer splices into it.
  shown = Load(Lines({"Max_Kills        = 45", "MAXPLAYERS       = 8"}));
  shown[R("max_kills")].text = "20";
  const SaveOutcome outcome = Save(shown);
  EXPECT_EQ(File(), Lines({"Max_Kills        = 45", "MAXPLAYERS       = 8"}));
  const std::set<std::size_t> missed(outcome.notFound.begin(), outcome.notFound.end());
  EXPECT_TRUE(missed.count(R("max_kills")));
  EXPECT_TRUE(missed.count(R("maxplayers")));
}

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
  SetFileFaultForTesting([](const FileCallInfo& call) { return call.writing ? ENOSPC : 0; });
  try {
    Save(shown);
    FAIL() << "the save did not fail";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), game.HostFile("vosk.cfg"));
    EXPECT_EQ(error.reason(), SystemReason(ENOSPC));
  }
  EXPECT_EQ(File(), file);
  EXPECT_EQ(shown[R("time_limit")].text, "45");
  EXPECT_EQ(shown[R("startdelay")].text, "0");
  EXPECT_NE(state.config.text.find("time_limit       = 45\r\n"), std::string::npos);

  // The same values saved again once the disk has room.
  SetFileFaultForTesting({});
  Save(shown);
  EXPECT_EQ(File(), WithLine(WithLine(file, "time_limit       = 30", "time_limit       = 45"),
                             "startdelay       = 10", "startdelay       = 0"));
}

TEST_F(ServerSettingsTest, PasswordShortcutsChangeConfigTextOnly) {
  const std::string file = StandardConfig();
  Load(file);
  EXPECT_TRUE(ApplyPasswordShortcut(state, R("login_password"), "xyz"));
  EXPECT_EQ(File(), file);
  const std::string withXyz = WithLine(file, "\"admin\"", "\"xyz\"");
  EXPECT_EQ(state.config.text, withXyz);
  EXPECT_EQ(state.newPwGame, "xyz");

  // A second entry before any save replaces the first; squad leaves login alone.
  EXPECT_TRUE(ApplyPasswordShortcut(state, R("login_password"), "abcdef"));
  EXPECT_TRUE(ApplyPasswordShortcut(state, R("squad_password"), ""));
  ShownSettings shown = ShownFromLastRead(state);
  Save(shown);
  EXPECT_EQ(File(), WithLine(WithLine(file, "\"admin\"", "\"abcdef\""), "\"sq\"", "\"\""));
  EXPECT_EQ(state.newPwGame, "abcdef");
}

TEST_F(ServerSettingsTest, PasswordShortcutThenBothSaves) {
  Load(Lines({"login_password   = \"\"", "squad_password   = \"s\""}));
  ApplyPasswordShortcut(state, R("login_password"), "xyz");
  // The individual settings save, then the server settings Save.
  RewritePasswordLines(state);
  SaveConfigText(game.installation(), state.config);
  EXPECT_EQ(File(), Lines({"login_password   = \"xyz\"", "squad_password   = \"s\""}));
  ShownSettings shown = ShownFromLastRead(state);
  Save(shown);
  EXPECT_EQ(File(), Lines({"login_password   = \"xyz\"", "squad_password   = \"s\""}));
}

TEST_F(ServerSettingsTest, PasswordShortcutWithoutLineChangesNothing) {
  const std::string file = Lines({"squad_password   = \"s\""});
  Load(file);
  EXPECT_FALSE(ApplyPasswordShortcut(state, R("login_password"), "xyz"));
  EXPECT_EQ(state.config.text, file);
  ShownSettings shown = ShownFromLastRead(state);
  Save(shown);
  EXPECT_EQ(File(), file);
}

// The one walk over the text gives each of the 22 keys what its own read gives.
TEST(ReadAllSettingValuesTest, GivesWhatEachKeyReadGives) {
  const std::string texts[] = {
      StandardConfig(),
      StandardConfig() + StandardConfig(),
      Lines({"red_password     = \"one\"", "red_password=\"x\"", "red_password     = \"two\"",
             "timeout = 4", "timeout          = \"quoted after\"", "time_limit",
             "mp_NoWeaponRecoil= 1 \"tail\"", "mp_NoCharAbilities = \"0\""}),
      "game_name        = \"lone cr\"\rmax_kills = 7\nmax_kills = 8\r\ncrosshairs_color",
  };
  for (const std::string& text : texts) {
    const auto values = ReadAllSettingValues(text);
    for (const ServerSetting& row : ServerSettingTable) {
      EXPECT_EQ(values[Index(row.id)], FindConfigValue(text, row.key).value_or("")) << row.key;
    }
  }
}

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

TEST(SwitchStateTest, StoredValuesAndNoValue) {
  ServerState state;
  LoadServerSettingsFromText(state, Lines({"mp_NoWeaponRecoil= 0", "mp_NoScopeDrift  = 1",
                                           "mp_NoCharAbilities = 2", "destroybuild     = "}));
  const ShownSettings shown = ShownFromLastRead(state);
  EXPECT_EQ(shown[Setting::kNoWeaponRecoil].state, SwitchState::kChecked);
  EXPECT_EQ(shown[Setting::kNoScopeDrift].state, SwitchState::kUnchecked);
  EXPECT_EQ(shown[Setting::kNoCharAbilities].state, SwitchState::kAsStored);
  EXPECT_EQ(shown[Setting::kDestroyBuild].state, SwitchState::kKeep);  // empty: nothing read
  // Neither of the last two writes anything.
  for (Setting box : {Setting::kNoCharAbilities, Setting::kDestroyBuild}) {
    EXPECT_EQ(ValueToWrite(box, state.lastReadOf(box), shown[box]), std::nullopt);
  }
}

// The session's save: no I/O until the bytes are ready, and values from the bytes written.
TEST_F(ServerSettingsTest, PureSaveGivesWhatTheFileSaveGives) {
  const std::string file = StandardConfig();
  ShownSettings shown = Load(file);
  ServerState pure;
  ShownSettings pureShown = LoadServerSettingsFromText(pure, file);
  for (ShownSettings* s : {&shown, &pureShown}) {
    (*s)[Setting::kTimeLimit].text = "45";
    (*s)[Setting::kTimeLimit].edited = true;
    (*s)[Setting::kGameName].text = "Fort";
    (*s)[Setting::kDestroyBuild].state = SwitchState::kUnchecked;
  }
  Save(shown);
  const SaveOutcome outcome = RewriteForSave(pure, pureShown);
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

TEST(RewriteForSaveTest, ModifiedOnlyWhenABytesChanges) {
  ServerState state;
  ShownSettings shown = LoadServerSettingsFromText(state, StandardConfig());
  SaveOutcome outcome = RewriteForSave(state, shown);
  EXPECT_FALSE(outcome.changed);
  EXPECT_FALSE(state.config.modified);
  EXPECT_EQ(state.config.text, StandardConfig());

  shown[Setting::kTimeLimit].text = "30";  // as stored
  shown[Setting::kTimeLimit].edited = true;
  EXPECT_FALSE(RewriteForSave(state, shown).changed);
  EXPECT_FALSE(state.config.modified);

  // A text without a final line end gets one, and that is a change.
  LoadServerSettingsFromText(state, "time_limit       = 30");
  shown = ShownFromLastRead(state);
  EXPECT_TRUE(RewriteForSave(state, shown).changed);
  EXPECT_EQ(state.config.text, "time_limit       = 30\r\n");
  EXPECT_TRUE(state.config.modified);
}

// The one pass against the 22 passes one after another, on configurations made of the table's
// own line starts, values from a small alphabet that holds pieces of other lines, duplicates,
// other capitals and every kind of line end, and shown values set at random.
TEST(RewriteForSaveTest, OnePassEqualsTheSequenceOnRandomConfigurations) {
  std::mt19937 random(5);
  const std::vector<std::string> valuePieces = {"3",
                                                "30",
                                                "0",
                                                "1",
                                                "2",
                                                "a",
                                                "A",
                                                " ",
                                                "\"",
                                                "=",
                                                "ti",
                                                "time_limit",
                                                "       = ",
                                                "timeout          = 5",
                                                "max_kills        = "};
  auto value = [&](int pieces) {
    std::string out;
    const int count = static_cast<int>(random() % (pieces + 1));
    for (int i = 0; i < count; ++i) out += valuePieces[random() % valuePieces.size()];
    return out;
  };
  const char* ends[] = {"\r\n", "\r\n", "\r\n", "\r", "\n", ""};
  int onePass = 0;
  const int rounds = 3000;
  for (int round = 0; round < rounds; ++round) {
    std::string text;
    const int lines = static_cast<int>(random() % 12);
    for (int i = 0; i < lines; ++i) {
      const ServerSetting& row = ServerSettingTable[random() % kSettingCount];
      std::string line = row.prefix;
      if (random() % 8 == 0) line[0] = static_cast<char>(line[0] - 'a' + 'A');
      line += value(2);
      if (IsQuoted(row.kind) && random() % 4 != 0) line += '"';
      text += line + ends[random() % std::size(ends)];
      if (random() % 5 == 0) text += "// x = 1\r\n";
    }
    ServerState state;
    ShownSettings shown = LoadServerSettingsFromText(state, text);
    for (const ServerSetting& row : ServerSettingTable) {
      if (random() % 3 != 0) continue;
      ShownValue& v = shown[row.id];
      if (IsSwitch(row.kind)) {
        v.state = static_cast<SwitchState>(random() % 4);
      } else if (!row.entries.empty() && random() % 2 == 0) {
        v.text = row.entries[random() % row.entries.size()];
      } else {
        v.text = value(2);
      }
      v.edited = random() % 2 == 0;
    }
    ServerState inSequence = state;
    ShownSettings inSequenceShown = shown;
    const SaveOutcome expected = RewriteForSaveInSequence(inSequence, inSequenceShown);
    const SaveOutcome outcome = RewriteForSave(state, shown);
    ASSERT_EQ(state.config.text, inSequence.config.text) << ::testing::PrintToString(text);
    ASSERT_EQ(state.lastRead, inSequence.lastRead) << ::testing::PrintToString(text);
    ASSERT_EQ(outcome.notFound, expected.notFound) << ::testing::PrintToString(text);
    if (outcome.onePass) {
      ASSERT_EQ(outcome.changed, expected.changed);
    }
    for (std::size_t row = 0; row < kSettingCount; ++row) {
      ASSERT_EQ(shown[row].text, inSequenceShown[row].text);
    }
    if (outcome.onePass) ++onePass;
  }
  EXPECT_GT(onePass, rounds * 3 / 4) << onePass;
}

}  // namespace
}  // namespace vosk::servercfg
