/*
 * Gives a test a game folder of its own in a temporary directory, with files addressed by name.
 */
#include "tests/support/game_fixture.h"

namespace vosk::testing {

// Each member is built from the one before, so their declaration order matters.
GameFixture::GameFixture()
    : installation_(MakeFolderInstallation(dir_.path())),
      gameFolder_(FindGameFolder(*installation_)) {}

void GameFixture::Write(std::string_view name, std::string_view bytes) const {
  WriteBytes(HostFile(name), bytes);
}

std::string GameFixture::Read(std::string_view name) const {
  return ReadBytes(HostFile(name));
}

bool GameFixture::Has(std::string_view name) const {
  return Exists(HostFile(name));
}

}  // namespace vosk::testing
