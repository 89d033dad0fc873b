// A game folder in a temporary folder, reached through the folder provider, for tests of
// everything that reads or writes the game's files.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "gamefolder/installation.h"
#include "tests/support/temp_dir.h"

namespace vosk::testing {

class GameFixture {
 public:
  GameFixture();

  const Installation& installation() const { return *installation_; }
  // GameFolder as the provider reports it.
  const std::string& gameFolder() const { return gameFolder_; }
  // The game folder's host path.
  const std::string& hostFolder() const { return dir_.path(); }
  // The host path of a file in the game folder ("vosk.cfg").
  std::string HostFile(std::string_view name) const { return dir_.File(name); }
  // GameFolder + "\" + name, the game's own form of the path.
  std::string GamePath(std::string_view name) const {
    return gameFolder_ + "\\" + std::string(name);
  }

  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Has(std::string_view name) const;

 private:
  TempDir dir_;
  std::unique_ptr<Installation> installation_;
  std::string gameFolder_;
};

}  // namespace vosk::testing
