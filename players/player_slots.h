// The three things the editor does with player slots, as bytes: a slot's texts read from the
// file's head, the patch that saves them, and the patch that copies one slot's settings block
// onto another.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "players/profile_file.h"

namespace vosk::players {

inline constexpr const char* kInvalidPlayerNumber = "Invalid Player Number";

// Throws std::out_of_range outside 1 to 5.
void RequireSlot(int slot);

// The slot's name (at most its first 15 characters, as the panel shows it) and ten macros; a
// short or empty head gives empty texts.
SlotTexts ReadSlotTexts(const ProfileHead& head, int slot);

// Refuses (Refusal) a name over 15 or a macro over 39 characters: they do not fit their fields.
void CheckSlotTexts(const SlotTexts& texts);

// The slot's eleven fields, each its text followed by NUL up to the field's width. A name over
// 15 or a macro over 39 characters is refused (Refusal).
ProfilePatch SlotPatch(int slot, const SlotTexts& texts);

// The source slot's settings block onto the target slot's. A source block not wholly inside
// the file is refused (Refusal "Player N has no settings to transfer").
ProfilePatch SettingsTransferPatch(const ProfileHead& head, int source, int target);

// A player number as the transfer prompts take it: exactly "1" to "5", nothing else.
std::optional<int> ParsePlayerNumber(std::string_view answer);

}  // namespace vosk::players
