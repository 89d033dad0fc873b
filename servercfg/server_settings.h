// The 22 server settings of vosk.cfg: one table that the panel, the save and the command
// line all read, and the load / rewrite / save rules built on it.
#pragma once

#include <array>
#include <string>

#include "servercfg/config_file.h"

namespace vosk::servercfg {

inline constexpr std::size_t kSettingCount = 22;

// What the editor holds of vosk.cfg between operations.
struct ServerState {
  ConfigDocument config;                            // ConfigPath, ConfigText
  std::array<std::string, kSettingCount> lastRead;  // by row of ServerSettingTable
  std::string newPwGame;                            // edited login_password (newpwgametxt)
  std::string newPwSquad;                           // edited squad_password (newpwsquadtxt)
};

// Rewrites the login_password line of ConfigText, then the squad_password line, with the
// edited values (newPwGame, newPwSquad), as the individual settings save does before it
// writes ConfigText.
void RewritePasswordLines(ServerState& state);

}  // namespace vosk::servercfg
