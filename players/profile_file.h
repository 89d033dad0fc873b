// voskplyr.sav: five player slots at fixed positions, patched in place.
//
// The file is never read or written whole: only the named fields below are touched, every
// other byte keeps its value. Positions are 1-based (position 13 is the 13th byte), as the
// game's own tools count them. This is the format alone: the caller reads the file's first
// bytes and writes the span a patch gives.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The file as one read gives it: its first bytes (up to kProfileSize, all any field needs) and
// its length. A missing file is an empty head of length 0.
struct ProfileHead {
  std::string bytes;
  std::uint64_t fileSize = 0;
};

// `count` bytes from `position`, NUL bytes included; every byte past the head reads as NUL.
std::string ReadProfileBytes(const ProfileHead& head, int position, int count);
// The bytes from `position` before the first NUL among the next `count`, or all of them.
std::string ReadProfileText(const ProfileHead& head, int position, int count);

// Fields gathered for one write: together they make one span of the file, from the first
// field to the last, written in one go so that a kill leaves it all old or all new.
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
  bool empty() const { return pieces_.empty(); }
  // The span: its offset (0-based) and size.
  std::uint64_t offset() const;
  std::size_t size() const;
  // The span's new bytes from its current ones (NUL where the file ends): the fields laid over
  // them, every byte between them kept.
  std::string ApplyTo(std::string span) const;
  // True when the file already holds every byte of the span as the patch would leave it, so
  // writing it would change nothing (a file that would grow does change).
  bool ChangesNothing(const ProfileHead& head) const;

 private:
  std::vector<Piece> pieces_;
};

}  // namespace vosk::players
