// The fixture texts of vosk.cfg that the settings' tests share.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "servercfg/server_settings.h"

namespace vosk::testing {

// The lines, each ended with CR LF.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// A vosk.cfg as the game writes it: every one of the 22 settings once, plus a comment.
inline std::string StandardConfig() {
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

// The row of a setting by its key.
inline std::size_t R(std::string_view key) {
  return servercfg::SettingRow(key);
}

}  // namespace vosk::testing
