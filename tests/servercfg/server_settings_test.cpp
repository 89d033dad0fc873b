/*
 * Checks the setting table, reading values from a configuration text, and writing edited values
 * back to it. The table tests pin keys, prefixes, list entries and the read and save orders. The
 * later tests load a text into a ServerState, which yields the shown values; a test alters these,
 * and a save merges them into the text. Load must come first, because a save compares the shown
 * values with those last read. The random test holds the one-pass save to the result of separate
 * passes run in sequence.
 */
#include "servercfg/server_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "tests/servercfg/standard_config.h"
#include "tests/support/text_edit.h"

namespace vosk::servercfg {
namespace {

using testing::WithLine;

using testing::Lines;
using testing::R;
using testing::StandardConfig;

// The position in the expected list is itself checked, since FindSetting must return that same row
// number. The loop runs to kSettingCount, so a setting added to the table needs its row here too.
TEST(ServerSettingTableTest, RowsControlsAndPrefixes) {
  struct Expected {
    const char* key;
    const char* control;
    const char* lastReadField;
    // Nonzero in the first eleven rows, and 0 in the rest, the last two passwords included.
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
    // time_limit has 10 characters, so it gets 7 spaces before "= ". mp_NoWeaponRecoil has exactly
    // 17 and gets none, and mp_NoCharAbilities has 18 and takes the last branch.
    std::string prefix = key.size() < 17    ? key + std::string(17 - key.size(), ' ') + "= "
                         : key.size() == 17 ? key + "= "
                                            : key + " = ";
    // The opening quote counts as part of the prefix, so a quoted setting's value starts right
    // after the prefix.
    if (IsQuoted(s.kind)) prefix += '"';
    EXPECT_EQ(s.prefix, prefix);
    EXPECT_EQ(FindSetting(key), row);
  }
  // Lookup by key is case-sensitive: other capitals find no row.
  EXPECT_EQ(FindSetting("Time_Limit"), std::nullopt);
  // The two edge lengths, 18 and 17 characters, are spelled out so that they do not rest on the
  // padding formula above.
  EXPECT_STREQ(ServerSettingTable[R("mp_NoCharAbilities")].prefix, "mp_NoCharAbilities = ");
  EXPECT_STREQ(ServerSettingTable[R("mp_NoWeaponRecoil")].prefix, "mp_NoWeaponRecoil= ");
}

// Each order must hold all 22 settings once, and the two differ: reading starts with
// game_password, saving with red_password.
TEST(ServerSettingTableTest, ReadAndSaveOrders) {
  // Turns an order into its keys through TableRow, so a mismatch prints names from the
  // configuration and not enum numbers.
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
  // The size is asserted, not just expected, because the next line indexes the entries and would
  // run past the end of a shorter list.
  ASSERT_EQ(gameType.entries.size(), 9u);
  EXPECT_STREQ(gameType.entries[6], "S and D");
  EXPECT_STREQ(gameType.initialText, "Game Type");
  const auto& players = ServerSettingTable[R("maxplayers")];
  // Fifteen entries cover the player counts 2 to 16, so an entry's index is two less than its
  // number.
  ASSERT_EQ(players.entries.size(), 15u);
  EXPECT_STREQ(players.entries[0], "2");
  EXPECT_STREQ(players.entries[14], "16");
  EXPECT_STREQ(ServerSettingTable[R("mp_numteams")].initialText, "# of Teams");
  EXPECT_STREQ(ServerSettingTable[R("replay")].entries[2], "Cycle");
  EXPECT_STREQ(ServerSettingTable[R("crosshairs_color")].entries[8], "None");
}

// The read of all settings at once must agree with a search for each key by itself, whichever of
// several duplicate lines that search settles on.
TEST(ReadAllSettingValuesTest, GivesWhatEachKeyReadGives) {
  // The texts cover each key given twice, lines without the usual padding, a key with no equals
  // sign, text after a closing quote, a lone CR as line end, and a key that ends the text.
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
      // A key that is not found counts as an empty value here, so the values read cannot tell a
      // missing line from an empty one.
      EXPECT_EQ(values[Index(row.id)], FindConfigValue(text, row.key).value_or("")) << row.key;
    }
  }
}

TEST(SwitchStateTest, StoredValuesAndNoValue) {
  ServerState state;
  // The stored number runs against the box: 0 shows as checked and 1 as unchecked. A 2 fits
  // neither and is kept as stored.
  LoadServerSettingsFromText(state, Lines({"mp_NoWeaponRecoil= 0", "mp_NoScopeDrift  = 1",
                                           "mp_NoCharAbilities = 2", "destroybuild     = "}));
  const ShownSettings shown = ShownFromLastRead(state);
  EXPECT_EQ(shown[Setting::kNoWeaponRecoil].state, SwitchState::kChecked);
  EXPECT_EQ(shown[Setting::kNoScopeDrift].state, SwitchState::kUnchecked);
  EXPECT_EQ(shown[Setting::kNoCharAbilities].state, SwitchState::kAsStored);
  EXPECT_EQ(shown[Setting::kDestroyBuild].state, SwitchState::kKeep);  // empty: nothing read
  // Neither of the last two writes anything.
  for (Setting box : {Setting::kNoCharAbilities, Setting::kDestroyBuild}) {
    // No value to write means the line stays as it is, so a save does not turn an unfamiliar 2
    // into 0 or 1.
    EXPECT_EQ(ValueToWrite(box, state.lastReadOf(box), shown[box]), std::nullopt);
  }
}

TEST(RewriteForSaveTest, ModifiedOnlyWhenABytesChanges) {
  ServerState state;
  ShownSettings shown = LoadServerSettingsFromText(state, StandardConfig());
  SaveOutcome outcome = RewriteForSave(state, shown, RequireCodec(1252));
  EXPECT_FALSE(outcome.changed);
  EXPECT_FALSE(state.config.modified);
  EXPECT_EQ(state.config.text, StandardConfig());

  shown[Setting::kTimeLimit].text = "30";  // as stored
  // The edited flag alone does not make a change: the save writes 30 over 30, the bytes stay
  // equal, and modified stays false.
  shown[Setting::kTimeLimit].edited = true;
  EXPECT_FALSE(RewriteForSave(state, shown, RequireCodec(1252)).changed);
  EXPECT_FALSE(state.config.modified);

  // A text without a final line end gets one, and that is a change.
  LoadServerSettingsFromText(state, "time_limit       = 30");
  // The shown values are taken again because the earlier ones belong to the text loaded before.
  shown = ShownFromLastRead(state);
  EXPECT_TRUE(RewriteForSave(state, shown, RequireCodec(1252)).changed);
  // Only the CR LF is new. The 21 settings that have no line in this text are not appended.
  EXPECT_EQ(state.config.text, "time_limit       = 30\r\n");
  EXPECT_TRUE(state.config.modified);
}

// The one pass against the 22 passes one after another, on configurations made of the table's
// own line starts, values from a small alphabet that holds pieces of other lines, duplicates,
// other capitals and every kind of line end, and shown values set at random.
TEST(RewriteForSaveTest, OnePassEqualsTheSequenceOnRandomConfigurations) {
  // The fixed seed makes every run draw the same configurations, so a failing round can be
  // repeated.
  std::mt19937 random(5);
  // Joined pieces can form another setting's line start inside a value: "time_limit" followed by "
  // = " is the whole prefix of time_limit. A pass for one setting may then meet text that belongs
  // to another's value.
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
  // Joins between 0 and the given number of pieces, so an empty value is among the results.
  auto value = [&](int pieces) {
    std::string out;
    const int count = static_cast<int>(random() % (pieces + 1));
    for (int i = 0; i < count; ++i) out += valuePieces[random() % valuePieces.size()];
    return out;
  };
  // Half the draws give CR LF. The empty end runs the next line on to this one, which puts a
  // prefix in the middle of a line.
  const char* ends[] = {"\r\n", "\r\n", "\r\n", "\r", "\n", ""};
  int onePass = 0;
  int fromKeyLines = 0;
  const int rounds = 3000;
  for (int round = 0; round < rounds; ++round) {
    std::string text;
    const int lines = static_cast<int>(random() % 12);
    for (int i = 0; i < lines; ++i) {
      const ServerSetting& row = ServerSettingTable[random() % kSettingCount];
      std::string line = row.prefix;
      // Every key starts with a small letter, so this shift gives its capital: time_limit becomes
      // Time_limit, which is no longer the table's own spelling.
      if (random() % 8 == 0) line[0] = static_cast<char>(line[0] - 'a' + 'A');
      line += value(2);
      // One quoted line in four goes without the closing quote added here.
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
        // The other half of the draws for a list setting falls through to free text, which need
        // not be one of its entries.
        v.text = row.entries[random() % row.entries.size()];
      } else {
        v.text = value(2);
      }
      // Drawn apart from the value, so a flag without a change and a change without a flag both
      // occur.
      v.edited = random() % 2 == 0;
    }
    // Both copies are taken before any save runs, since a save updates the state and may alter the
    // shown texts. Each way of saving must start from the same input.
    ServerState inSequence = state;
    ShownSettings inSequenceShown = shown;
    const SaveOutcome expected =
        RewriteForSaveInSequence(inSequence, inSequenceShown, RequireCodec(1252));
    // The same save planned over the text left where it is.
    ServerState overText = state;
    ShownSettings overTextShown = shown;
    const std::optional<SavePlan> plan =
        PlanSaveOver(overText, text, overTextShown, RequireCodec(1252));
    const SaveOutcome outcome = RewriteForSave(state, shown, RequireCodec(1252));
    // A plan must exist exactly when the save itself managed in one pass; the sequence comparisons
    // below hold in either case.
    ASSERT_EQ(plan.has_value(), outcome.onePass) << ::testing::PrintToString(text);
    if (plan) {
      // The pieces are views that own nothing, so text and plan must outlive them. Joined in
      // order, they make the rewritten file.
      const std::vector<std::string_view> pieces = plan->Pieces(text);
      std::string written;
      for (const std::string_view piece : pieces) written += piece;
      ASSERT_EQ(written, state.config.text) << ::testing::PrintToString(text);
      ASSERT_EQ(plan->notFound, outcome.notFound);
      ASSERT_EQ(plan->changed, outcome.changed) << ::testing::PrintToString(text);
      // Reading from the pieces must give the same values as reading the joined text, wherever the
      // cuts fall.
      ASSERT_EQ(ReadSettingValuesOfPieces(pieces), ReadAllSettingValues(written));
      ASSERT_EQ(overText.newPwGame, state.newPwGame);
      for (std::size_t row = 0; row < kSettingCount; ++row) {
        ASSERT_EQ(overTextShown[row].text, shown[row].text);
      }
    }
    ASSERT_EQ(state.config.text, inSequence.config.text) << ::testing::PrintToString(text);
    ASSERT_EQ(state.lastRead, inSequence.lastRead) << ::testing::PrintToString(text);
    ASSERT_EQ(outcome.notFound, expected.notFound) << ::testing::PrintToString(text);
    if (outcome.onePass) {
      ASSERT_EQ(outcome.changed, expected.changed);
    }
    for (std::size_t row = 0; row < kSettingCount; ++row) {
      ASSERT_EQ(shown[row].text, inSequenceShown[row].text);
    }
    // The values after the rewrite, from the key lines it kept, are what the key reader reads
    // from the whole rewritten text.
    ASSERT_EQ(CurrentValues(state), ReadAllSettingValues(state.config.text))
        << ::testing::PrintToString(text);
    if (outcome.onePass) ++onePass;
    if (state.keyLines.known && outcome.changed) ++fromKeyLines;
  }
  // These floors, 2250 and 1000 of the 3000 rounds, keep the test from passing while nearly every
  // round falls back to another path and skips the checks it is here for.
  EXPECT_GT(onePass, rounds * 3 / 4) << onePass;
  EXPECT_GT(fromKeyLines, rounds / 3) << fromKeyLines;
}

// A save stopped once the old lines are looked for changes neither the text nor the values.
TEST(RewriteForSaveTest, AStoppedSaveLeavesTheTextAndValuesAsRead) {
  const std::string file = Lines({"mp_gametype      = ", "time_limit       = 30"});
  ServerState state;
  ShownSettings shown = LoadServerSettingsFromRead(state, file);
  // Copied before the save, to show afterwards that the stopped save left the values alone.
  const auto lastRead = state.lastRead;
  // The edited flag is left unset here, yet the save let through below writes 45: differing from
  // the value read is enough.
  shown[Setting::kTimeLimit].text = "45";
  shown[Setting::kGameType].text = "CTF";
  shown[Setting::kGameType].edited = true;
  shown[Setting::kMaxKills].text = "7";
  shown[Setting::kMaxKills].edited = true;
  std::vector<std::size_t> seen;
  const SaveOutcome outcome =
      RewriteForSave(state, shown, RequireCodec(1252), [&](const SaveOutcome& planned) {
        // The callback sees the planned outcome before anything is applied, and returning false
        // stops the save.
        seen = planned.notFound;
        return false;
      });
  EXPECT_FALSE(outcome.applied);
  // An empty game type is looked for as 0, which it is not; max_kills has no line at all.
  const auto saw = [&](std::string_view key) {
    // notFound holds table row numbers, so the key is turned into its row before the search.
    return std::find(seen.begin(), seen.end(), R(key)) != seen.end();
  };
  EXPECT_TRUE(saw("mp_gametype"));
  EXPECT_TRUE(saw("max_kills"));
  EXPECT_FALSE(saw("time_limit"));
  // A stopped save still reports which settings had no matching line.
  EXPECT_EQ(outcome.notFound, seen);
  EXPECT_EQ(state.config.text, file);
  EXPECT_EQ(state.lastRead, lastRead);
  EXPECT_FALSE(state.config.modified);
  EXPECT_TRUE(state.config.onDiskPending);  // nothing changed: no hash taken

  // Let through, the hash of the bytes read is taken before they change.
  RewriteForSave(state, shown, RequireCodec(1252), [](const SaveOutcome&) { return true; });
  // Settings that were not found do not hold up the others: only time_limit changes, the game type
  // stays empty, and no max_kills line is added.
  EXPECT_EQ(state.config.text, Lines({"mp_gametype      = ", "time_limit       = 45"}));
  EXPECT_FALSE(state.config.onDiskPending);
  // The fingerprint is that of the file as read, not of the rewritten text, so it still describes
  // what is on disk.
  EXPECT_EQ(state.config.onDisk, FingerprintOf(file));
  // After an applied save the last read value is the one written, so the next save compares
  // against 45.
  EXPECT_EQ(state.lastReadOf(Setting::kTimeLimit), "45");
}

}  // namespace
}  // namespace vosk::servercfg
