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
    return ReadIniFile(HostPath(iniPath), section, LowerText(key, Text()), Text());
  }

  bool WriteIniString(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& iniPath) const override {
    return WriteIniFile(HostPath(iniPath), section, key, value, Text());
  }

  bool FileExists(const std::string& gamePath) const override {
    return !gamePath.empty() && IsRegularFile(HostPath(gamePath));
  }

 private:
  // The INI text's code page: the installation's (Windows-1252 for one this program does not
  // know, which a session refuses before it writes).
  const Codec& Text() const {
    const Codec* codec = FindCodec(CodePage());
    return codec ? *codec : RequireCodec(kDefaultCodePage);
  }
};

}  // namespace vosk
