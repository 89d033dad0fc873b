// What the start-up sequence leaves behind and every later command works on.
#pragma once

#include <memory>
#include <string>

#include "gamefolder/installation.h"
#include "players/profile_file.h"
#include "servercfg/server_settings.h"

namespace vosk {

struct EditorState {
  std::unique_ptr<Installation> installation;
  std::string gameFolder;             // GameFolder, as the registry holds it
  servercfg::ServerState server;      // ConfigPath, ConfigText, the 22 last-read values
  players::SlotTexts playerLastRead;  // oldplyr, oldmac1..oldmac10
};

}  // namespace vosk
