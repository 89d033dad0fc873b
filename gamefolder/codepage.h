// The one codec between file bytes and characters: Windows-1252, with its five unassigned
// bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) mapped to the C1 controls of the same number so that
// every byte 0-255 round-trips.
#pragma once

#include <string>
#include <string_view>

namespace vosk {

// The character a byte stands for.
char32_t Cp1252ToUnicode(unsigned char byte);
// The byte that stands for a character, or -1 when the code page has none.
int UnicodeToCp1252(char32_t ch);

std::string Cp1252ToUtf8(std::string_view bytes);
// Characters the code page cannot hold become '?'; `lossless` (when given) says whether
// every character could be kept. Malformed UTF-8 bytes are taken as '?'.
std::string Utf8ToCp1252(std::string_view utf8, bool* lossless = nullptr);

}  // namespace vosk
