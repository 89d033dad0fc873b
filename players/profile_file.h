// voskplyr.sav: five player slots at fixed positions, patched in place.
//
// The file is never read or written whole: only the named fields below are touched, every
// other byte keeps its value. Positions are 1-based (position 13 is the 13th byte), as the
// game's own tools count them. Each operation opens the file, works and closes it again, all
// through gamefolder/'s file layer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gamefolder/installation.h"

namespace vosk::players {

// A slot's eleven texts as the individual panel shows them.
struct SlotTexts {
  std::string name;                    // oldplyr / plyr
  std::array<std::string, 10> macros;  // oldmac1..oldmac10 / mac1..mac10
};

inline constexpr const char* kProfileFileName = "\\voskplyr.sav";

inline constexpr int kSlotCount = 5;
inline constexpr int kSlotStride = 2064;
inline constexpr int kNameWidth = 15;      // bytes written
inline constexpr int kNameReadCount = 20;  // bytes read: the name may run on past its field
inline constexpr int kMacroCount = 10;
inline constexpr int kMacroWidth = 39;  // on a 40-byte stride; the 40th byte is never touched
inline constexpr int kSettingsBlockSize = 1432;

// Offset (0-based) of slot n's first field, its name: 12, 2076, 4140, 6204, 8268.
constexpr int SlotBase(int slot) {
  return 12 + kSlotStride * (slot - 1);
}
// Positions (1-based) of the fields of slot n.
constexpr int NamePosition(int slot) {
  return SlotBase(slot) + 1;
}
constexpr int MacroPosition(int slot, int macro) {
  return SlotBase(slot) + 232 + 40 * (macro - 1) + 1;
}
constexpr int SettingsBlockPosition(int slot) {
  return SlotBase(slot) + 631 + 1;
}
// The bytes up to the end of the last slot: all a reader ever needs, 10332.
inline constexpr int kProfileSize = SlotBase(kSlotCount + 1);

// ProfilePath: GameFolder + "\voskplyr.sav", in the game's terms.
std::string ProfilePath(const std::string& gameFolder);
// The same on the host.
std::string ProfileHostPath(const Installation& installation, const std::string& gameFolder);

// One read operation on the file: the constructor reads the first kProfileSize bytes at once
// (the file is small) and keeps no handle open. A missing file is not created: it reads as NUL
// bytes, as does every byte past the end. Throws FileError ("Cannot read PATH: reason").
class ProfileReader {
 public:
  explicit ProfileReader(std::string hostPath);
  ProfileReader(const ProfileReader&) = delete;
  ProfileReader& operator=(const ProfileReader&) = delete;

  // The file's length in bytes (0 when missing).
  std::uint64_t size() const { return size_; }

  // `count` bytes from `position`, NUL bytes included.
  std::string ReadProfileBytes(int position, int count);
  // The bytes from `position` before the first NUL among the next `count`, or all of them.
  std::string ReadProfileText(int position, int count);

 private:
  std::string hostPath_;
  std::string head_;  // the file's first bytes, up to kProfileSize
  std::uint64_t size_ = 0;
};

// Fields gathered for one write, applied together by WriteProfilePatch.
class ProfilePatch {
 public:
  struct Piece {
    int position;
    std::string bytes;
  };

  // The text followed by NUL up to `width` bytes. A text longer than the field is refused
  // (std::length_error): no write may reach past a field.
  void WriteProfileText(int position, std::string_view text, int width);
  // The bytes unchanged.
  void WriteProfileBytes(int position, std::string_view bytes);

  const std::vector<Piece>& pieces() const { return pieces_; }

 private:
  std::vector<Piece> pieces_;
};

// Writes the gathered fields in place with one write of the span from the first to the last of
// them (the bytes between keep their values), then syncs; writing past the end extends the file
// with zero bytes, and a missing file is created. A kill leaves the span all old or all new. On
// failure the old span and length are put back and FileError ("Cannot write PATH: reason") is
// thrown. An empty patch writes nothing.
void WriteProfilePatch(const std::string& hostPath, const ProfilePatch& patch);

}  // namespace vosk::players
