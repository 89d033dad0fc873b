/*
 * Turns slot numbers and texts into field reads and patches, without opening a file itself. Reads
 * take a ProfileHead already in memory, and the two patch builders check their input first, then
 * return a ProfilePatch for the caller to write. Bad slot numbers throw std::out_of_range, while
 * input a user can cause is thrown as a Refusal with its own message.
 */
#include "players/player_slots.h"

#include <cstdint>
#include <stdexcept>

#include "gamefolder/file_error.h"

namespace vosk::players {

// Without this check slot 0 would give a base of -2052, and slot 6 would give 10332, just past the
// last slot.
void RequireSlot(int slot) {
  if (slot < 1 || slot > kSlotCount) throw std::out_of_range("player slots are 1 to 5");
}

SlotTexts ReadSlotTexts(const ProfileHead& head, int slot) {
  RequireSlot(slot);
  SlotTexts texts;
  // Up to 20 bytes are read, stopping at a NUL, then cut to 15: a run of 18 characters shows its
  // first 15.
  texts.name = ReadProfileText(head, NamePosition(slot), kNameReadCount).substr(0, kNameWidth);
  for (int i = 1; i <= kMacroCount; ++i) {
    texts.macros[i - 1] = ReadProfileText(head, MacroPosition(slot, i), kMacroWidth);
  }
  return texts;
}

void CheckSlotTexts(const SlotTexts& texts) {
  if (texts.name.size() > static_cast<std::size_t>(kNameWidth)) {
    throw Refusal("A player name holds at most 15 characters");
  }
  for (int i = 1; i <= kMacroCount; ++i) {
    if (texts.macros[i - 1].size() > static_cast<std::size_t>(kMacroWidth)) {
      throw Refusal("Macro " + std::to_string(i) + " holds at most 39 characters");
    }
  }
}

ProfilePatch SlotPatch(int slot, const SlotTexts& texts) {
  RequireSlot(slot);
  // Checked before any piece is added, so an overlong text gets this readable refusal and not the
  // std::length_error of WriteProfileText.
  CheckSlotTexts(texts);
  ProfilePatch patch;
  patch.WriteProfileText(NamePosition(slot), texts.name, kNameWidth);
  for (int i = 1; i <= kMacroCount; ++i) {
    patch.WriteProfileText(MacroPosition(slot, i), texts.macros[i - 1], kMacroWidth);
  }
  return patch;
}

ProfilePatch SettingsTransferPatch(const ProfileHead& head, int source, int target) {
  RequireSlot(source);
  RequireSlot(target);
  const std::uint64_t end = static_cast<std::uint64_t>(SettingsBlockPosition(source) - 1) +
                            static_cast<std::uint64_t>(kSettingsBlockSize);
  // ReadProfileBytes pads a short head with NUL, so without this test a missing source would blank
  // the target's settings. For source 1 the end is 643 + 1432 = 2075.
  if (head.fileSize < end || head.bytes.size() < end) {
    throw Refusal("Player " + std::to_string(source) + " has no settings to transfer");
  }
  ProfilePatch patch;
  patch.WriteProfileBytes(
      SettingsBlockPosition(target),
      ReadProfileBytes(head, SettingsBlockPosition(source), kSettingsBlockSize));
  return patch;
}

std::optional<int> ParsePlayerNumber(std::string_view answer) {
  if (answer.size() == 1 && answer[0] >= '1' && answer[0] <= '5') return answer[0] - '0';
  return std::nullopt;
}

}  // namespace vosk::players
