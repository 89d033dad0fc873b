#include "servercfg/server_settings.h"

#include <stdexcept>

namespace vosk::servercfg {
namespace {

constexpr const char* kTeamEntries[] = {"2", "3", "4"};
constexpr const char* kPlayerEntries[] = {"2",  "3",  "4",  "5",  "6",  "7",  "8", "9",
                                          "10", "11", "12", "13", "14", "15", "16"};
constexpr const char* kGameTypeEntries[] = {"Co-Op", "DM",      "TDM",     "KOTH",     "TKOTH",
                                            "CTF",   "S and D", "A and D", "Flag Ball"};
constexpr const char* kReplayEntries[] = {"No", "Mission", "Cycle"};
constexpr const char* kCrosshairEntries[] = {"white", "black", "green",  "blue", "yellow",
                                             "coral", "pink",  "yeller", "None"};

using K = SettingKind;

constexpr ServerSetting Row(const char* key, const char* caption, const char* control,
                            const char* lastReadField, const char* prefix, SettingKind kind,
                            int boxLength = 0, const char* defaultValue = "",
                            std::span<const char* const> entries = {}, const char* initialText = "",
                            bool zeroShowsDefault = false) {
  return ServerSetting{key,  caption,   control, lastReadField, prefix,          defaultValue,
                       kind, boxLength, entries, initialText,   zeroShowsDefault};
}

// Where a stored value may end: the old line must cover a whole value, so that a stored 30
// is not read as 3 followed by a 0 that would then trail the new value.
bool EndsStoredValue(std::string_view text, std::size_t after, bool quoted) {
  if (after == text.size()) return true;
  const char next = text[after];
  if (next == '\r' || next == '\n') return true;
  return quoted ? next == '"' : (next == ' ' || next == '\t');
}

// ReplaceAll, but counting only occurrences that cover a whole stored value. Returns the
// number of occurrences; a replacement equal to `find` leaves the text as it is.
std::size_t ReplaceWholeValues(std::string& text, std::string_view find,
                               std::string_view replacement, bool quoted) {
  std::size_t count = 0;
  std::string changed = ReplaceAllWhere(
      text, find, replacement,
      [quoted](std::string_view all, std::size_t end) { return EndsStoredValue(all, end, quoted); },
      &count);
  if (find != replacement) text = std::move(changed);
  return count;
}

constexpr std::size_t kLoginRow = 20;
constexpr std::size_t kSquadRow = 21;

std::string& EditedPassword(ServerState& state, std::size_t row) {
  return row == kLoginRow ? state.newPwGame : state.newPwSquad;
}

const std::string& EditedPassword(const ServerState& state, std::size_t row) {
  return row == kLoginRow ? state.newPwGame : state.newPwSquad;
}

// The value the shown value writes, or nullopt when it stands for the stored line as it is.
std::optional<std::string> WrittenValue(const ServerSetting& setting, const std::string& lastRead,
                                        ShownValue& shown) {
  switch (setting.kind) {
    case K::kText:
    case K::kPassword:
    case K::kEditedPassword:
      return shown.text;
    case K::kNumber:
    case K::kNumberList:
      // A stored 0 is shown as the default; it stays 0 until the user changes the box.
      if (setting.zeroShowsDefault && lastRead == "0" && !shown.edited) return std::nullopt;
      if (shown.text.empty()) shown.text = setting.defaultValue;
      return shown.text;
    case K::kPositionList:
      // A stored value that is no position is shown as it stands, even where it reads like an
      // entry ("None"); left as shown, it stays as stored.
      if (!shown.edited && shown.text == lastRead && !ListPosition(setting, lastRead)) {
        return std::nullopt;
      }
      for (std::size_t i = 0; i < setting.entries.size(); ++i) {
        if (shown.text == setting.entries[i]) return std::to_string(i);
      }
      return std::nullopt;  // no entry: a stored value the list cannot show, or a typed text
    case K::kSwitch:
    case K::kInvertedSwitch: {
      if (shown.state == SwitchState::kAsStored) return std::nullopt;
      const bool stored1 = (shown.state == SwitchState::kChecked) == (setting.kind == K::kSwitch);
      return stored1 ? "1" : "0";
    }
  }
  return std::nullopt;
}

}  // namespace

// clang-format off
const std::array<ServerSetting, kSettingCount> ServerSettingTable = {
    Row("game_name", "Name", "newname", "gamename", "game_name        = \"", K::kText, 15),
    Row("game_password", "Pass", "newgame", "gamepass", "game_password    = \"", K::kPassword, 15),
    Row("blue_password", "Blue", "newblue", "bluepass", "blue_password    = \"", K::kPassword, 15),
    Row("red_password", "Red", "newred", "redpass", "red_password     = \"", K::kPassword, 15),
    Row("yellow_password", "Yellow", "newyello", "yellowpass", "yellow_password  = \"",
        K::kPassword, 15),
    Row("violet_password", "Violet", "newviolet", "violetpass", "violet_password  = \"",
        K::kPassword, 15),
    Row("time_limit", "Time", "newtime", "gametime", "time_limit       = ", K::kNumber, 3, "30"),
    Row("koth_limit", "Zone", "newzone", "zonetime", "koth_limit       = ", K::kNumber, 2, "10",
        {}, "", true),
    Row("max_kills", "Kills", "newkill", "killlimit", "max_kills        = ", K::kNumber, 3, "100",
        {}, "", true),
    Row("startdelay", "Delay", "newdelay", "startdelay", "startdelay       = ", K::kNumber, 2, "0"),
    Row("timeout", "Spawn", "newspawn", "respawn", "timeout          = ", K::kNumber, 2, "0"),
    Row("mp_numteams", "Teams", "newnum", "teamnum", "mp_numteams      = ", K::kNumberList, 0,
        "2", kTeamEntries, "# of Teams"),
    Row("maxplayers", "Players", "newplay", "playnum", "maxplayers       = ", K::kNumberList, 0,
        "16", kPlayerEntries, "# of Players"),
    Row("mp_gametype", "Game", "Combo2", "gametype", "mp_gametype      = ", K::kPositionList, 0,
        "", kGameTypeEntries, "Game Type"),
    Row("replay", "Cycle", "Combo3", "mapreplay", "replay           = ", K::kPositionList, 0, "",
        kReplayEntries, "Cycle Options"),
    Row("mp_NoWeaponRecoil", "Recoil", "recl", "recoil", "mp_NoWeaponRecoil= ",
        K::kInvertedSwitch),
    Row("mp_NoScopeDrift", "Scope Drift", "sd", "drift", "mp_NoScopeDrift  = ",
        K::kInvertedSwitch),
    Row("mp_NoCharAbilities", "Player Abilities", "plble", "plyab", "mp_NoCharAbilities = ",
        K::kInvertedSwitch),
    Row("destroybuild", "Destroyable Buildings", "destb", "buildings", "destroybuild     = ",
        K::kSwitch),
    Row("crosshairs_color", "", "Combo1", "crosshairs", "crosshairs_color = ", K::kPositionList,
        0, "", kCrosshairEntries),
    Row("login_password", "", "", "pwgametxt", "login_password   = \"", K::kEditedPassword),
    Row("squad_password", "", "", "pwsquadtxt", "squad_password   = \"", K::kEditedPassword),
};

// Rows: 0 game_name, 1 game_password, 2 blue, 3 red, 4 yellow, 5 violet, 6 time_limit,
// 7 koth_limit, 8 max_kills, 9 startdelay, 10 timeout, 11 mp_numteams, 12 maxplayers,
// 13 mp_gametype, 14 replay, 15 mp_NoWeaponRecoil, 16 mp_NoScopeDrift, 17 mp_NoCharAbilities,
// 18 destroybuild, 19 crosshairs_color, 20 login_password, 21 squad_password.
const std::array<std::size_t, kSettingCount> kServerReadOrder = {
    1, 3, 2, 0, 8, 6, 7, 4, 5, 19, 9, 10, 13, 14, 18, 16, 17, 15, 11, 12, 21, 20};
const std::array<std::size_t, kSettingCount> kServerSaveOrder = {
    3, 2, 0, 1, 4, 5, 20, 21, 6, 7, 8, 19, 10, 9, 13, 14, 15, 18, 16, 17, 12, 11};
// clang-format on

std::optional<std::size_t> FindSetting(std::string_view key) {
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    if (key == ServerSettingTable[row].key) return row;
  }
  return std::nullopt;
}

std::size_t SettingRow(std::string_view key) {
  const auto row = FindSetting(key);
  if (!row) throw std::out_of_range("no server setting " + std::string(key));
  return *row;
}

bool IsQuoted(SettingKind kind) {
  return kind == K::kText || kind == K::kPassword || kind == K::kEditedPassword;
}

bool IsSwitch(SettingKind kind) {
  return kind == K::kSwitch || kind == K::kInvertedSwitch;
}

bool IsPassword(SettingKind kind) {
  return kind == K::kPassword || kind == K::kEditedPassword;
}

std::optional<std::size_t> ListPosition(const ServerSetting& setting, std::string_view value) {
  if (value.empty() || value.size() > 3 || (value.size() > 1 && value[0] == '0')) {
    return std::nullopt;
  }
  std::size_t position = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    position = position * 10 + static_cast<std::size_t>(c - '0');
  }
  if (position >= setting.entries.size()) return std::nullopt;
  return position;
}

ShownSettings ShownFromLastRead(const ServerState& state) {
  ShownSettings shown;
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    const ServerSetting& setting = ServerSettingTable[row];
    const std::string& value = state.lastRead[row];
    ShownValue& out = shown[row];
    switch (setting.kind) {
      case K::kText:
      case K::kPassword:
      case K::kNumberList:
        out.text = value;
        break;
      case K::kEditedPassword:
        out.text = EditedPassword(state, row);
        break;
      case K::kNumber:
        out.text = (setting.zeroShowsDefault && value == "0") ? setting.defaultValue : value;
        break;
      case K::kPositionList: {
        const auto position = ListPosition(setting, value);
        out.text = position ? setting.entries[*position] : value;
        break;
      }
      case K::kSwitch:
      case K::kInvertedSwitch: {
        const char* checkedTerm = setting.kind == K::kSwitch ? "1" : "0";
        const char* uncheckedTerm = setting.kind == K::kSwitch ? "0" : "1";
        out.state = value == checkedTerm     ? SwitchState::kChecked
                    : value == uncheckedTerm ? SwitchState::kUnchecked
                                             : SwitchState::kAsStored;
        break;
      }
    }
  }
  return shown;
}

ShownSettings LoadServerSettings(const Installation& installation, ServerState& state) {
  for (std::size_t row : kServerReadOrder) {
    state.lastRead[row] =
        ReadConfigValue(installation, state.config.configPath, ServerSettingTable[row].key);
  }
  state.newPwGame = state.lastRead[kLoginRow];
  state.newPwSquad = state.lastRead[kSquadRow];
  return ShownFromLastRead(state);
}

RewriteResult RewriteSettingValue(ServerState& state, std::size_t row, const std::string& value) {
  const ServerSetting& setting = ServerSettingTable[row];
  std::string& lastRead = state.lastRead[row];
  if (setting.key == std::string_view("mp_gametype") && lastRead.empty()) lastRead = "0";
  const std::string oldLine = setting.prefix + lastRead;
  const std::string newLine = setting.prefix + value;
  if (ReplaceWholeValues(state.config.text, oldLine, newLine, IsQuoted(setting.kind)) == 0) {
    return RewriteResult::kNotFound;
  }
  lastRead = value;
  return RewriteResult::kReplaced;
}

RewriteResult RewriteSettingLine(ServerState& state, std::size_t row, ShownSettings& shown) {
  const ServerSetting& setting = ServerSettingTable[row];
  const std::optional<std::string> value = WrittenValue(setting, state.lastRead[row], shown[row]);
  if (!value) return RewriteResult::kKept;
  return RewriteSettingValue(state, row, *value);
}

SaveOutcome SaveServerSettings(const Installation& installation, ServerState& state,
                               ShownSettings& shown) {
  state.newPwGame = shown[kLoginRow].text;
  state.newPwSquad = shown[kSquadRow].text;
  SaveOutcome outcome;
  for (std::size_t row : kServerSaveOrder) {
    if (RewriteSettingLine(state, row, shown) == RewriteResult::kNotFound) {
      outcome.notFound.push_back(row);
    }
  }
  SaveConfigText(installation, state.config);
  shown = LoadServerSettings(installation, state);
  LoadConfigText(installation, state.config);
  return outcome;
}

bool ApplyPasswordShortcut(ServerState& state, std::size_t row, const std::string& entered) {
  EditedPassword(state, row) = entered;
  return RewriteSettingValue(state, row, entered) == RewriteResult::kReplaced;
}

void RewritePasswordLines(ServerState& state) {
  RewriteSettingValue(state, kLoginRow, state.newPwGame);
  RewriteSettingValue(state, kSquadRow, state.newPwSquad);
}

}  // namespace vosk::servercfg
