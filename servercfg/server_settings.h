// The 22 server settings of vosk.cfg: one table that the panel, the save and the command
// line all read, and the load / rewrite / save rules built on it.
//
// Nothing here parses the file into a structure. Each setting keeps the value last read by
// the key reader; a save replaces, in ConfigText, the line text built from that value by
// the line text built from the value shown, and writes the whole text back.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "servercfg/config_file.h"

namespace vosk::servercfg {

inline constexpr std::size_t kSettingCount = 22;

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

struct ServerSetting {
  const char* key;
  const char* caption;        // panel caption ("" where the control lives elsewhere)
  const char* control;        // objectName of the control ("" when it has none)
  const char* lastReadField;  // the name the last-read value goes by
  const char* prefix;         // what starts the line; the value follows directly
  const char* defaultValue;   // written (and shown) for an empty value; "" when none
  SettingKind kind;
  int boxLength;                         // longest value typed into the box; 0: no limit
  std::span<const char* const> entries;  // list entries, position 0 first
  const char* initialText;               // a list's text before any load
  bool zeroShowsDefault;                 // a stored "0" is shown as the default
};

// Rows in the panel's order, top to bottom; the last three have their controls elsewhere.
extern const std::array<ServerSetting, kSettingCount> ServerSettingTable;
// Row numbers in the order the settings are read and rewritten.
extern const std::array<std::size_t, kSettingCount> kServerReadOrder;
extern const std::array<std::size_t, kSettingCount> kServerSaveOrder;

// The row of a key (exact spelling), or nullopt.
std::optional<std::size_t> FindSetting(std::string_view key);
// The row of a key of the table; throws std::out_of_range for any other key.
std::size_t SettingRow(std::string_view key);

bool IsQuoted(SettingKind kind);
bool IsSwitch(SettingKind kind);
bool IsPassword(SettingKind kind);

// What the editor holds of vosk.cfg between operations.
struct ServerState {
  ConfigDocument config;                            // ConfigPath, ConfigText
  std::array<std::string, kSettingCount> lastRead;  // by row of ServerSettingTable
  std::string newPwGame;                            // edited login_password (newpwgametxt)
  std::string newPwSquad;                           // edited squad_password (newpwsquadtxt)
};

// A check box's state. kAsStored: the stored value is neither of the two the box writes, so
// the line is kept as it is until the user sets the box.
enum class SwitchState { kUnchecked, kChecked, kAsStored };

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
};

// What the controls show for the state's last-read values (and its edited passwords).
ShownSettings ShownFromLastRead(const ServerState& state);

// The list position a stored value names ("0", "1", ... written plainly), or nullopt.
std::optional<std::size_t> ListPosition(const ServerSetting& setting, std::string_view value);

// Reads the 22 settings in read order with the key reader from state.config.configPath
// (creating a missing file), sets the edited passwords to their last-read values and gives
// what the controls show. ConfigText is not touched.
ShownSettings LoadServerSettings(const Installation& installation, ServerState& state);

enum class RewriteResult {
  kReplaced,  // the old line was found and now holds the value
  kNotFound,  // no occurrence of the old line: the setting stays as stored
  kKept,      // nothing to write: the shown value stands for the stored one as it is
};

// Replaces, in ConfigText, the row's prefix + last-read value by the prefix + `value`,
// wherever it occurs as a whole stored value (letters compared without regard to case).
// When found, `value` becomes the last-read value, so a later rewrite finds it again.
RewriteResult RewriteSettingValue(ServerState& state, std::size_t row, const std::string& value);

// RewriteSettingValue with the value the row's shown value writes; an empty shown value with
// a default is set to the default first.
RewriteResult RewriteSettingLine(ServerState& state, std::size_t row, ShownSettings& shown);

struct SaveOutcome {
  std::vector<std::size_t> notFound;  // rows whose old line was not in ConfigText
};

// Rewrites the 22 lines in save order, writes ConfigText over the file, then reads the
// settings and ConfigText back; `shown` then holds what the controls show. On a failure
// (FileError, Refusal) the file is untouched, ConfigText and the last-read values hold the
// rewrites and `shown` the user's values with any defaults filled in, so a retry writes them.
SaveOutcome SaveServerSettings(const Installation& installation, ServerState& state,
                               ShownSettings& shown);

// The password shortcuts: the entered text becomes the edited value and is rewritten into
// ConfigText only. `row` is login_password's or squad_password's. True when the line was found.
bool ApplyPasswordShortcut(ServerState& state, std::size_t row, const std::string& entered);

// Rewrites the login_password line of ConfigText, then the squad_password line, with the
// edited values (newPwGame, newPwSquad), as the individual settings save does before it
// writes ConfigText.
void RewritePasswordLines(ServerState& state);

}  // namespace vosk::servercfg
