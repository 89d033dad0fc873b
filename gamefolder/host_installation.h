// What the non-Windows providers share: once a game path is mapped to a host path, the INI
// flag file and the file test work the same way whatever found the game.
#pragma once

#include "gamefolder/files.h"
#include "gamefolder/ini_file.h"
#include "gamefolder/installation.h"
#include "gamefolder/name_compare.h"

namespace vosk {

class HostInstallation : public Installation {
 public:
  std::string ReadIniString(const std::string& section, const std::string& key,
                            const std::string& iniPath) const override {
    return ReadIniFile(HostPath(iniPath), section, LowerCp1252(key));
  }

  bool WriteIniString(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& iniPath) const override {
    return WriteIniFile(HostPath(iniPath), section, key, value);
  }

  bool FileExists(const std::string& gamePath) const override {
    return !gamePath.empty() && IsRegularFile(HostPath(gamePath));
  }
};

}  // namespace vosk
