// The one check of a value before it becomes part of a line of vosk.cfg: run before any file is
// touched by the window's Save and prompts and by every command-line command.
//
// Values are bytes in the files' code page, which the caller gives (`codec`). Every mode refuses
// what would break the file: CR, LF and NUL (a line end inside a value adds lines), and every value
// whose written line the key reader would not read back as that value. The strict mode, for
// scripts, also refuses what the game cannot use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "servercfg/server_settings.h"

namespace vosk::servercfg {

enum class CheckMode {
  // What the window writes: "values are not checked" beyond what the line needs to read back.
  // Quoted settings refuse '"' and '='; the others refuse '"', '=' and spaces.
  kLine,
  // The command line: kLine, and number settings take 1 to box-length digits, Teams 2 to 4,
  // Players 2 to 16, the other lists a position of their list, switches 0 or 1, text settings
  // at most their box's length.
  kStrict,
};

// What is wrong with `value` for `setting`, as a message naming the setting, the value (a
// password's only by its length), the character at fault with its U+ number, and what is
// allowed; nullopt when the value may be written.
std::optional<std::string> SettingValueProblem(Setting setting, std::string_view value,
                                               const Codec& codec,
                                               CheckMode mode = CheckMode::kLine);

// SettingValueProblem as a Refusal.
void CheckSettingValue(Setting setting, std::string_view value, const Codec& codec,
                       CheckMode mode = CheckMode::kLine);

// The window's Save: every value the save of `shown` would write (ValueToWrite) checked in the
// kLine mode, rows in the panel's order. Throws Refusal for the first that is refused.
void CheckShownSettings(const ServerState& state, const ShownSettings& shown, const Codec& codec);

// Text a user typed (UTF-8) as bytes in the files' code page. Refuses, naming `what` (a key
// such as "game_name", or "name", "macro3"), the first character the code page cannot hold with
// its U+ number and its position counted in characters from 1:
//   game_name: 'Ω' (U+03A9) at position 1 cannot be written in code page 1252 (Western European)
// A secret's message gives the position only. Text that is not UTF-8 is refused by its byte.
std::optional<std::string> TypedTextProblem(std::string_view what, std::string_view utf8,
                                            const Codec& codec, bool secret);
// TypedTextProblem as a Refusal; the bytes when there is none.
std::string TypedToBytes(std::string_view what, std::string_view utf8, const Codec& codec,
                         bool secret);

// The line the editor writes for a value: the prefix, the value, and a quoted setting's closing
// quote. The key reader gives back exactly the value for every value the check accepts.
std::string WrittenLine(Setting setting, std::string_view value);

}  // namespace vosk::servercfg
