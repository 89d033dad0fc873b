// The 22 server settings of vosk.cfg: one table that the panel, the save, the value check and
// the command line all read, and the load / rewrite / save rules built on it.
//
// Nothing here parses the file into a structure. Each setting keeps the value last read by
// the key reader; a save replaces, in ConfigText, the line text built from that value by
// the line text built from the value shown, and writes the whole text back.
//
// Nothing here reads or writes a file. A session does its I/O itself and calls:
//   load:  LoadServerSettingsFromText(state, bytes of the file)  -> values, ConfigText
//   save:  CheckShownSettings (setting_check.h) -> RewriteForSave -> write state.config.text
//          when state.config.modified -> AdoptWrittenText  -> values from the bytes written
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "servercfg/config_file.h"

namespace vosk::servercfg {

// The rows of the table, in the panel's order, top to bottom; the last three have their
// controls elsewhere.
enum class Setting : std::uint8_t {
  kGameName,
  kGamePassword,
  kBluePassword,
  kRedPassword,
  kYellowPassword,
  kVioletPassword,
  kTimeLimit,
  kKothLimit,
  kMaxKills,
  kStartDelay,
  kTimeout,
  kNumTeams,
  kMaxPlayers,
  kGameType,
  kReplay,
  kNoWeaponRecoil,
  kNoScopeDrift,
  kNoCharAbilities,
  kDestroyBuild,
  kCrosshairsColor,
  kLoginPassword,
  kSquadPassword,
};

inline constexpr std::size_t kSettingCount = 22;

// The row number of a setting.
constexpr std::size_t Index(Setting setting) {
  return static_cast<std::size_t>(setting);
}

// How a setting is shown and what its line holds behind the prefix.
enum class SettingKind {
  kText,            // quoted, text box (the server name)
  kPassword,        // quoted, masked text box
  kEditedPassword,  // quoted, no control: changed by the password shortcuts
  kNumber,          // text box, written as typed
  kNumberList,      // editable list whose text is written (Teams, Players)
  kPositionList,    // editable list whose chosen entry's position is written
  kSwitch,          // check box, checked is stored as "1"
  kInvertedSwitch,  // check box naming the feature whose absence the key stores: checked is "0"
};

constexpr bool IsQuoted(SettingKind kind) {
  return kind == SettingKind::kText || kind == SettingKind::kPassword ||
         kind == SettingKind::kEditedPassword;
}
constexpr bool IsSwitch(SettingKind kind) {
  return kind == SettingKind::kSwitch || kind == SettingKind::kInvertedSwitch;
}
constexpr bool IsPassword(SettingKind kind) {
  return kind == SettingKind::kPassword || kind == SettingKind::kEditedPassword;
}
constexpr bool IsList(SettingKind kind) {
  return kind == SettingKind::kNumberList || kind == SettingKind::kPositionList;
}

struct ServerSetting {
  Setting id;
  const char* key;
  const char* caption = "";   // panel caption ("" where the control lives elsewhere)
  const char* control = "";   // objectName of the control ("" when it has none)
  const char* lastReadField;  // the name the last-read value goes by
  const char* prefix;         // what starts the line; the value follows directly
  SettingKind kind;
  int boxLength = 0;                          // longest value typed into the box; 0: no limit
  const char* defaultValue = "";              // written (and shown) for an empty value
  std::span<const char* const> entries = {};  // list entries, position 0 first
  const char* initialText = "";               // a list's text before any load
  bool zeroShowsDefault = false;              // a stored "0" is shown as the default
  const char* emptyStoredAs = "";             // an empty last-read value is looked for as this
};

namespace entries {
inline constexpr const char* kTeams[] = {"2", "3", "4"};
inline constexpr const char* kPlayers[] = {"2",  "3",  "4",  "5",  "6",  "7",  "8", "9",
                                           "10", "11", "12", "13", "14", "15", "16"};
inline constexpr const char* kGameTypes[] = {"Co-Op", "DM",      "TDM",     "KOTH",     "TKOTH",
                                             "CTF",   "S and D", "A and D", "Flag Ball"};
inline constexpr const char* kReplay[] = {"No", "Mission", "Cycle"};
inline constexpr const char* kCrosshairs[] = {"white", "black", "green",  "blue", "yellow",
                                              "coral", "pink",  "yeller", "None"};
}  // namespace entries

// clang-format off
inline constexpr std::array<ServerSetting, kSettingCount> ServerSettingTable = {{
    {.id = Setting::kGameName, .key = "game_name", .caption = "Name", .control = "newname",
     .lastReadField = "gamename", .prefix = "game_name        = \"", .kind = SettingKind::kText,
     .boxLength = 15},
    {.id = Setting::kGamePassword, .key = "game_password", .caption = "Pass",
     .control = "newgame", .lastReadField = "gamepass", .prefix = "game_password    = \"",
     .kind = SettingKind::kPassword, .boxLength = 15},
    {.id = Setting::kBluePassword, .key = "blue_password", .caption = "Blue",
     .control = "newblue", .lastReadField = "bluepass", .prefix = "blue_password    = \"",
     .kind = SettingKind::kPassword, .boxLength = 15},
    {.id = Setting::kRedPassword, .key = "red_password", .caption = "Red", .control = "newred",
     .lastReadField = "redpass", .prefix = "red_password     = \"",
     .kind = SettingKind::kPassword, .boxLength = 15},
    {.id = Setting::kYellowPassword, .key = "yellow_password", .caption = "Yellow",
     .control = "newyello", .lastReadField = "yellowpass", .prefix = "yellow_password  = \"",
     .kind = SettingKind::kPassword, .boxLength = 15},
    {.id = Setting::kVioletPassword, .key = "violet_password", .caption = "Violet",
     .control = "newviolet", .lastReadField = "violetpass", .prefix = "violet_password  = \"",
     .kind = SettingKind::kPassword, .boxLength = 15},
    {.id = Setting::kTimeLimit, .key = "time_limit", .caption = "Time", .control = "newtime",
     .lastReadField = "gametime", .prefix = "time_limit       = ", .kind = SettingKind::kNumber,
     .boxLength = 3, .defaultValue = "30"},
    {.id = Setting::kKothLimit, .key = "koth_limit", .caption = "Zone", .control = "newzone",
     .lastReadField = "zonetime", .prefix = "koth_limit       = ", .kind = SettingKind::kNumber,
     .boxLength = 2, .defaultValue = "10", .zeroShowsDefault = true},
    {.id = Setting::kMaxKills, .key = "max_kills", .caption = "Kills", .control = "newkill",
     .lastReadField = "killlimit", .prefix = "max_kills        = ",
     .kind = SettingKind::kNumber, .boxLength = 3, .defaultValue = "100",
     .zeroShowsDefault = true},
    {.id = Setting::kStartDelay, .key = "startdelay", .caption = "Delay", .control = "newdelay",
     .lastReadField = "startdelay", .prefix = "startdelay       = ",
     .kind = SettingKind::kNumber, .boxLength = 2, .defaultValue = "0"},
    {.id = Setting::kTimeout, .key = "timeout", .caption = "Spawn", .control = "newspawn",
     .lastReadField = "respawn", .prefix = "timeout          = ", .kind = SettingKind::kNumber,
     .boxLength = 2, .defaultValue = "0"},
    {.id = Setting::kNumTeams, .key = "mp_numteams", .caption = "Teams", .control = "newnum",
     .lastReadField = "teamnum", .prefix = "mp_numteams      = ",
     .kind = SettingKind::kNumberList, .defaultValue = "2", .entries = entries::kTeams,
     .initialText = "# of Teams"},
    {.id = Setting::kMaxPlayers, .key = "maxplayers", .caption = "Players",
     .control = "newplay", .lastReadField = "playnum", .prefix = "maxplayers       = ",
     .kind = SettingKind::kNumberList, .defaultValue = "16", .entries = entries::kPlayers,
     .initialText = "# of Players"},
    {.id = Setting::kGameType, .key = "mp_gametype", .caption = "Game", .control = "Combo2",
     .lastReadField = "gametype", .prefix = "mp_gametype      = ",
     .kind = SettingKind::kPositionList, .entries = entries::kGameTypes,
     .initialText = "Game Type", .emptyStoredAs = "0"},
    {.id = Setting::kReplay, .key = "replay", .caption = "Cycle", .control = "Combo3",
     .lastReadField = "mapreplay", .prefix = "replay           = ",
     .kind = SettingKind::kPositionList, .entries = entries::kReplay,
     .initialText = "Cycle Options"},
    {.id = Setting::kNoWeaponRecoil, .key = "mp_NoWeaponRecoil", .caption = "Recoil",
     .control = "recl", .lastReadField = "recoil", .prefix = "mp_NoWeaponRecoil= ",
     .kind = SettingKind::kInvertedSwitch},
    {.id = Setting::kNoScopeDrift, .key = "mp_NoScopeDrift", .caption = "Scope Drift",
     .control = "sd", .lastReadField = "drift", .prefix = "mp_NoScopeDrift  = ",
     .kind = SettingKind::kInvertedSwitch},
    {.id = Setting::kNoCharAbilities, .key = "mp_NoCharAbilities", .caption = "Player Abilities",
     .control = "plble", .lastReadField = "plyab", .prefix = "mp_NoCharAbilities = ",
     .kind = SettingKind::kInvertedSwitch},
    {.id = Setting::kDestroyBuild, .key = "destroybuild", .caption = "Destroyable Buildings",
     .control = "destb", .lastReadField = "buildings", .prefix = "destroybuild     = ",
     .kind = SettingKind::kSwitch},
    {.id = Setting::kCrosshairsColor, .key = "crosshairs_color", .control = "Combo1",
     .lastReadField = "crosshairs", .prefix = "crosshairs_color = ",
     .kind = SettingKind::kPositionList, .entries = entries::kCrosshairs},
    {.id = Setting::kLoginPassword, .key = "login_password", .lastReadField = "pwgametxt",
     .prefix = "login_password   = \"", .kind = SettingKind::kEditedPassword},
    {.id = Setting::kSquadPassword, .key = "squad_password", .lastReadField = "pwsquadtxt",
     .prefix = "squad_password   = \"", .kind = SettingKind::kEditedPassword},
}};

// The order in which the settings are read at a load.
inline constexpr std::array<Setting, kSettingCount> kSettingReadOrder = {
    Setting::kGamePassword,     Setting::kRedPassword,      Setting::kBluePassword,
    Setting::kGameName,         Setting::kMaxKills,         Setting::kTimeLimit,
    Setting::kKothLimit,        Setting::kYellowPassword,   Setting::kVioletPassword,
    Setting::kCrosshairsColor,  Setting::kStartDelay,       Setting::kTimeout,
    Setting::kGameType,         Setting::kReplay,           Setting::kDestroyBuild,
    Setting::kNoScopeDrift,     Setting::kNoCharAbilities,  Setting::kNoWeaponRecoil,
    Setting::kNumTeams,         Setting::kMaxPlayers,       Setting::kSquadPassword,
    Setting::kLoginPassword,
};

// The order in which a save rewrites the lines; a later rewrite sees what an earlier one wrote.
inline constexpr std::array<Setting, kSettingCount> kSettingSaveOrder = {
    Setting::kRedPassword,      Setting::kBluePassword,     Setting::kGameName,
    Setting::kGamePassword,     Setting::kYellowPassword,   Setting::kVioletPassword,
    Setting::kLoginPassword,    Setting::kSquadPassword,    Setting::kTimeLimit,
    Setting::kKothLimit,        Setting::kMaxKills,         Setting::kCrosshairsColor,
    Setting::kTimeout,          Setting::kStartDelay,       Setting::kGameType,
    Setting::kReplay,           Setting::kNoWeaponRecoil,   Setting::kDestroyBuild,
    Setting::kNoScopeDrift,     Setting::kNoCharAbilities,  Setting::kMaxPlayers,
    Setting::kNumTeams,
};
// clang-format on

constexpr const ServerSetting& TableRow(Setting setting) {
  return ServerSettingTable[Index(setting)];
}

// The same orders as row numbers.
constexpr std::array<std::size_t, kSettingCount> RowNumbers(
    const std::array<Setting, kSettingCount>& order) {
  std::array<std::size_t, kSettingCount> rows{};
  for (std::size_t i = 0; i < kSettingCount; ++i) rows[i] = Index(order[i]);
  return rows;
}
inline constexpr std::array<std::size_t, kSettingCount> kServerReadOrder =
    RowNumbers(kSettingReadOrder);
inline constexpr std::array<std::size_t, kSettingCount> kServerSaveOrder =
    RowNumbers(kSettingSaveOrder);

// The setting of a key (exact spelling), or nullopt.
std::optional<Setting> SettingNamed(std::string_view key);
// The row of a key (exact spelling), or nullopt.
std::optional<std::size_t> FindSetting(std::string_view key);
// The row of a key of the table; throws std::out_of_range for any other key.
std::size_t SettingRow(std::string_view key);

// What the editor holds of vosk.cfg between operations.
struct ServerState {
  ConfigDocument config;                            // ConfigPath, ConfigText
  std::array<std::string, kSettingCount> lastRead;  // by row of ServerSettingTable
  std::string newPwGame;                            // edited login_password (newpwgametxt)
  std::string newPwSquad;                           // edited squad_password (newpwsquadtxt)
  // ConfigText's lines that start with one of the 22 keys, kept by the load and each rewrite,
  // so that the values after a rewrite are read from them and the lines it touched alone.
  KeyLines keyLines;

  std::string& lastReadOf(Setting setting) { return lastRead[Index(setting)]; }
  const std::string& lastReadOf(Setting setting) const { return lastRead[Index(setting)]; }
};

// A check box's state.
enum class SwitchState {
  kUnchecked,
  kChecked,
  // The stored value is neither of the two the box writes: the line is kept as it is until the
  // user sets the box (the panel shows it partly checked).
  kAsStored,
  // Nothing was read (no line, no file): the box keeps the state it has. A save writes nothing
  // for it, as for kAsStored.
  kKeep,
};

struct ShownValue {
  std::string text;  // a box's or list's text, or the edited password
  SwitchState state = SwitchState::kUnchecked;
  bool edited = false;  // changed by the user since the load
};

// The shown values of the 22 rows, as the panel's controls (or a script) hold them.
struct ShownSettings {
  std::array<ShownValue, kSettingCount> rows;

  ShownValue& operator[](std::size_t row) { return rows[row]; }
  const ShownValue& operator[](std::size_t row) const { return rows[row]; }
  ShownValue& operator[](Setting setting) { return rows[Index(setting)]; }
  const ShownValue& operator[](Setting setting) const { return rows[Index(setting)]; }
};

// What the controls show for the state's last-read values (and its edited passwords).
ShownSettings ShownFromLastRead(const ServerState& state);

// The list position a stored value names ("0", "1", ... written plainly), or nullopt.
std::optional<std::size_t> ListPosition(const ServerSetting& setting, std::string_view value);

// The 22 values the key reader gives for a text, by row, from one walk over it: exactly what
// FindConfigValue(text, key) gives for each key, "" where no line matches.
std::array<std::string, kSettingCount> ReadAllSettingValues(std::string_view text);
// The same with the text's key lines for the 22 keys.
std::array<std::string, kSettingCount> ReadAllSettingValues(std::string_view text, KeyLines& lines);
// The 22 values the key reader gives for ConfigText: from its key lines where they are known,
// else from a walk over the whole text.
std::array<std::string, kSettingCount> CurrentValues(const ServerState& state);

// The load from the file's bytes: ConfigText becomes `text` (recorded as the file's bytes),
// the 22 last-read values are read from it, the edited passwords set to theirs; gives what the
// controls show.
ShownSettings LoadServerSettingsFromText(ServerState& state, std::string text);
// The same with the file's hash left until ConfigText is about to change (NoteOnDiskAsText):
// a save that finds the file as read has no use for it.
ShownSettings LoadServerSettingsFromRead(ServerState& state, std::string text);

// The value a row's save writes for its shown value, or nullopt when it writes nothing (the
// shown value stands for the stored line as it is). An empty shown value with a default gives
// the default. Changes nothing.
std::optional<std::string> ValueToWrite(Setting setting, const std::string& lastRead,
                                        const ShownValue& shown);

enum class RewriteResult {
  kReplaced,  // the old line was found and now holds the value
  kNotFound,  // no occurrence of the old line: the setting stays as stored
  kKept,      // nothing to write: the shown value stands for the stored one as it is
};

// Replaces, in ConfigText, the row's prefix + last-read value by the prefix + `value`,
// wherever it occurs as a whole stored value (letters compared without regard to case).
// When found, `value` becomes the last-read value, so a later rewrite finds it again.
// Letters are compared in `codec`'s code page, the files'.
RewriteResult RewriteSettingValue(ServerState& state, Setting setting, const std::string& value,
                                  const Codec& codec);
RewriteResult RewriteSettingValue(ServerState& state, std::size_t row, const std::string& value,
                                  const Codec& codec);

// RewriteSettingValue with the value the row's shown value writes (ValueToWrite); an empty
// shown value with a default is set to the default first.
RewriteResult RewriteSettingLine(ServerState& state, std::size_t row, ShownSettings& shown,
                                 const Codec& codec);

struct SaveOutcome {
  std::vector<std::size_t> notFound;  // rows whose old line was not in ConfigText
  bool changed = false;               // ConfigText changed by this call
  bool onePass = true;                // false: the rewrites were applied one after another
  bool applied = true;                // false: the caller's check stopped it before any change
};

// Sees the rows not found before ConfigText changes; false leaves ConfigText and the last-read
// values as they are (it may replace the state's text itself then).
using SaveCheck = std::function<bool(const SaveOutcome& planned)>;

// The rewrite of a server settings Save, no I/O: the edited passwords take the shown ones,
// every row's line is rewritten in save order (one pass over ConfigText, the same result as
// RewriteForSaveInSequence), and ConfigText then ends with a line end, so it holds exactly the
// bytes to write. `shown` gets the defaults filled in; found rows take their written value as
// last-read value. state.config.modified tells whether the bytes differ from the file's.
SaveOutcome RewriteForSave(ServerState& state, ShownSettings& shown, const Codec& codec);
// The same, `goOn` asked once every row's old line is looked for and before anything changes.
// When it says no, only the edited passwords and `shown` have taken the shown values.
SaveOutcome RewriteForSave(ServerState& state, ShownSettings& shown, const Codec& codec,
                           const SaveCheck& goOn);

// A save planned over a text that the state does not hold (a read-only view of the file):
// the written text is `text` with each splice's part replaced by its line, then `finalLineEnd`.
struct SavePlan {
  struct Splice {
    std::size_t start;
    std::size_t length;
    std::size_t line;  // in `lines`
  };
  std::vector<std::size_t> notFound;  // rows whose old line is not in the text
  std::vector<std::string> lines;     // the rewritten lines, by rewrite
  std::vector<Splice> splices;        // in the order of the text
  std::string_view finalLineEnd;      // "\r\n" where the written text would not end a line
  bool changed = false;               // the written text differs from `text`
  // The written text, in order: parts of `text` and the lines (which the plan holds).
  std::vector<std::string_view> Pieces(std::string_view text) const;
};
// RewriteForSave over `text`, which stays as it is and is not taken into `state`: the edited
// passwords and `shown` take the shown values as there, nothing else of `state` changes.
// nullopt where the rewrites must go one after another: RewriteForSave does that on a loaded
// text.
std::optional<SavePlan> PlanSaveOver(ServerState& state, std::string_view text,
                                     ShownSettings& shown, const Codec& codec);
// The 22 values as the key reader reads them from a text given in pieces, by row.
std::array<std::string, kSettingCount> ReadSettingValuesOfPieces(
    std::span<const std::string_view> pieces);
// The 22 values of `text` (held elsewhere) taken as last read, as a load takes them; the
// state's ConfigText is left as it is (the caller has emptied it: only a plan over a text can
// save from values alone).
ShownSettings TakeValuesOfText(ServerState& state, std::string_view text);

// The same with one RewriteSettingLine after another, 22 passes: the form the one pass is held
// to (tests compare the two).
SaveOutcome RewriteForSaveInSequence(ServerState& state, ShownSettings& shown, const Codec& codec);

// After state.config.text was written to the file: records it as the file's bytes and takes
// the 22 values from it, as the reload after a Save reads them, without reading the file again.
// Gives what the controls show.
ShownSettings AdoptWrittenText(ServerState& state);
// The same with the values already known for the written text (CurrentValues), its hash left
// until it is about to change.
ShownSettings AdoptWrittenText(ServerState& state, std::array<std::string, kSettingCount> values);

// The password shortcuts: the entered text becomes the edited value and is rewritten into
// ConfigText only. `setting` is kLoginPassword or kSquadPassword. True when the line was found.
bool ApplyPasswordShortcut(ServerState& state, Setting setting, const std::string& entered,
                           const Codec& codec);
bool ApplyPasswordShortcut(ServerState& state, std::size_t row, const std::string& entered,
                           const Codec& codec);

// Rewrites the login_password line of ConfigText, then the squad_password line (one pass), with
// the edited values (newPwGame, newPwSquad), as the individual settings save does before it
// writes ConfigText.
void RewritePasswordLines(ServerState& state, const Codec& codec);

}  // namespace vosk::servercfg
