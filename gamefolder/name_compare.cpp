#include "gamefolder/name_compare.h"

#include "gamefolder/codepage.h"

namespace vosk {

char32_t LowerUnicode(char32_t ch) {
  if (ch >= U'A' && ch <= U'Z') return ch + 0x20;
  if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) return ch + 0x20;
  switch (ch) {
    case 0x0160:
      return 0x0161;  // Š
    case 0x0152:
      return 0x0153;  // Œ
    case 0x017D:
      return 0x017E;  // Ž
    case 0x0178:
      return 0x00FF;  // Ÿ
    default:
      return ch;
  }
}

char LowerCp1252(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  if (b < 0x80) return (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 0x20) : byte;
  const int lowered = UnicodeToCp1252(LowerUnicode(Cp1252ToUnicode(b)));
  return lowered < 0 ? byte : static_cast<char>(lowered);
}

std::string LowerCp1252(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerCp1252(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && LowerCp1252(a[i]) != LowerCp1252(b[i])) return false;
  }
  return true;
}

}  // namespace vosk
