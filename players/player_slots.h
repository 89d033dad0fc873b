// The three things the editor does with player slots: load a slot's texts, save them, and
// copy one slot's settings block onto another.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gamefolder/installation.h"
#include "players/profile_file.h"

namespace vosk::players {

inline constexpr const char* kInvalidPlayerNumber = "Invalid Player Number";

// The slot's name (at most its first 15 characters, as the panel shows it) and ten macros.
// Reads only; a missing or short file gives empty texts and is left as it was.
SlotTexts LoadPlayerSlot(const Installation& installation, const std::string& gameFolder, int slot);

// Refuses (Refusal) a name over 15 or a macro over 39 characters: they do not fit their fields.
void CheckSlotTexts(const SlotTexts& texts);

// Writes the slot's eleven fields, each its text followed by NUL up to the field's width;
// creates the file when missing. A name over 15 or a macro over 39 characters is refused
// (Refusal) before anything is written.
void SavePlayerSlot(const Installation& installation, const std::string& gameFolder, int slot,
                    const SlotTexts& texts);

// Copies the source slot's settings block onto the target slot's, in the game folder as the
// registry names it now. No game folder, or a source block not wholly inside the file, is
// refused (Refusal) and nothing is written.
void CopySettingsBlock(const Installation& installation, int source, int target);

// A player number as the transfer prompts take it: exactly "1" to "5", nothing else.
std::optional<int> ParsePlayerNumber(std::string_view answer);

}  // namespace vosk::players
