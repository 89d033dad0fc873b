// Names the game's platform compares without regard to case (registry keys and values, INI
// sections and keys, file names) and the case fold of the files' text: letters are lowered in
// the files' code page (FilesCodec()), or in the code page given.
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
const std::array<unsigned char, 256>& LowerTable(const Codec& codec = FilesCodec());

char LowerByte(char byte, const Codec& codec = FilesCodec());
std::string LowerText(std::string_view text, const Codec& codec = FilesCodec());
bool EqualsNoCase(std::string_view a, std::string_view b, const Codec& codec = FilesCodec());

// The earlier names of LowerByte and LowerText, folding in the files' code page as well.
inline char LowerCp1252(char byte) {
  return LowerByte(byte);
}
inline std::string LowerCp1252(std::string_view text) {
  return LowerText(text);
}

}  // namespace vosk
