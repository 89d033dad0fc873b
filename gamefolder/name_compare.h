// Names the game's platform compares without regard to case (registry keys and values, INI
// sections and keys, file names) and the case fold of the files' text: letters are lowered in
// the code page given.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "gamefolder/codepage.h"

namespace vosk {

// The lower-case form of a letter of the known code pages: ASCII, the accented letters of
// Latin-1 and Latin Extended-A, and Cyrillic; every other character unchanged.
char32_t LowerUnicode(char32_t ch);

// The code page's own fold of every byte: the byte of the lowered letter, where the code page
// has it; every other byte unchanged.
const std::array<unsigned char, 256>& LowerTable(const Codec& codec);

char LowerByte(char byte, const Codec& codec);
std::string LowerText(std::string_view text, const Codec& codec);
bool EqualsNoCase(std::string_view a, std::string_view b, const Codec& codec);

// LowerText in Windows-1252, for names that do not depend on the system (registry and INI
// names the program itself writes).
inline std::string LowerCp1252(std::string_view text) {
  return LowerText(text, RequireCodec(kDefaultCodePage));
}

}  // namespace vosk
