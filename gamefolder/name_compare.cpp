/*
 * Folds letters to lower case one byte at a time through 256-entry tables, one for each of three
 * code pages. A table is built by taking each byte to Unicode, lowering it there and taking it
 * back to the code page. The text functions then need just a lookup per byte, so a folded text
 * keeps its length.
 */
#include "gamefolder/name_compare.h"

namespace vosk {
namespace {

std::array<unsigned char, 256> BuildLowerTable(const Codec& codec) {
  std::array<unsigned char, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    const int lowered =
        codec.FromUnicode(LowerUnicode(codec.ToUnicode(static_cast<unsigned char>(byte))));
    // A negative result means the code page lacks the small letter, and the byte then stands for
    // itself.
    table[byte] = static_cast<unsigned char>(lowered < 0 ? byte : lowered);
  }
  return table;
}

}  // namespace

char32_t LowerUnicode(char32_t ch) {
  if (ch >= U'A' && ch <= U'Z') return ch + 0x20;
  if (ch < 0xC0) return ch;
  if (ch <= 0xDE) return ch == 0xD7 ? ch : ch + 0x20;  // Latin-1, but for ×
  if (ch >= 0x100 && ch <= 0x17F) {
    // Latin Extended-A: capital and small in pairs, the capital first, but for ı, ĸ, ŉ and
    // ſ, which have no pair of their own, and Ÿ, whose small letter is Latin-1's ÿ.
    if (ch == 0x130) return U'i';  // İ
    if (ch == 0x178) return 0xFF;
    if (ch == 0x131 || ch == 0x138 || ch == 0x149 || ch == 0x17F) return ch;
    // In these two stretches the capitals have odd numbers, elsewhere in the block even ones:
    // 0x139 becomes 0x13A, and 0x100 becomes 0x101. A small letter fails the parity test and is
    // returned as it is.
    const bool oddCapitals = (ch >= 0x139 && ch <= 0x148) || (ch >= 0x179 && ch <= 0x17E);
    return (ch % 2 == (oddCapitals ? 1u : 0u)) ? ch + 1 : ch;
  }
  if (ch >= 0x410 && ch <= 0x42F) return ch + 0x20;  // Cyrillic А-Я
  // The small letters of this row lie after those of А-Я, hence the larger step: 0x401 becomes
  // 0x451.
  if (ch >= 0x400 && ch <= 0x40F) return ch + 0x50;  // Ѐ-Џ
  if (ch == 0x490) return 0x491;                     // Ґ
  return ch;
}

const std::array<unsigned char, 256>& LowerTable(const Codec& codec) {
  // The first call builds all three tables, whichever page it asks for; the references returned
  // stay valid until the program ends.
  static const std::array<unsigned char, 256> k1250 = BuildLowerTable(RequireCodec(1250));
  static const std::array<unsigned char, 256> k1251 = BuildLowerTable(RequireCodec(1251));
  static const std::array<unsigned char, 256> k1252 = BuildLowerTable(RequireCodec(1252));
  switch (codec.codePage()) {
    case 1250:
      return k1250;
    case 1251:
      return k1251;
    default:
      return k1252;
  }
}

char LowerByte(char byte, const Codec& codec) {
  return static_cast<char>(LowerTable(codec)[static_cast<unsigned char>(byte)]);
}

std::string LowerText(std::string_view text, const Codec& codec) {
  const std::array<unsigned char, 256>& lower = LowerTable(codec);
  std::string out(text);
  for (char& c : out) c = static_cast<char>(lower[static_cast<unsigned char>(c)]);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b, const Codec& codec) {
  // The fold maps one byte to one byte, so texts of different length cannot match.
  if (a.size() != b.size()) return false;
  const std::array<unsigned char, 256>& lower = LowerTable(codec);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y && lower[x] != lower[y]) return false;
  }
  return true;
}

}  // namespace vosk
