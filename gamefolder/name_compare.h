// Names the game's platform compares without regard to case (registry keys and values, INI
// sections and keys, file names), in the Windows-1252 code page.
#pragma once

#include <string>
#include <string_view>

namespace vosk {

// The lower-case form of a character of the code page (ASCII letters, the accented Latin-1
// letters and the code page's own Š Œ Ž Ÿ); every other byte unchanged.
char LowerCp1252(char byte);
// The same for a Unicode character; characters outside the code page's letters unchanged.
char32_t LowerUnicode(char32_t ch);

std::string LowerCp1252(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace vosk
