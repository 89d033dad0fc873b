/*
 * Converts between the bytes of three Windows code pages and UTF-8. Each Codec pairs a code page
 * number with a table for its upper 128 bytes, while the lower half is ASCII and needs no table.
 * Text going to UTF-8 passes through ToUnicode and AppendUtf8; text coming back passes through
 * DecodeUtf8 and FromUnicode. The ways back differ in how they treat what cannot be converted: a
 * thrown Refusal, an empty optional or a question mark.
 */
#include "gamefolder/codepage.h"

#include <array>
#include <cstdio>

#include "gamefolder/file_error.h"

namespace vosk {
namespace {

// Bytes 0x80-0xFF of each code page; 0x00-0x7F are ASCII in all of them. An unassigned byte
// holds the C1 control of its own number.
constexpr char16_t k1250[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

constexpr char16_t k1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// The rest of 1252 equals Latin-1.
constexpr char16_t k1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF};

// `digits` is a minimum width: Hex(0xE9, 4) gives "00E9", while a value above 0xFFFF takes the
// five or six digits it needs.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

std::optional<Utf8Char> DecodeUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return Utf8Char{lead, 1};
  // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation byte
  // (0x80 to 0xBF) or anything from 0xF8 up matches no pattern and gets 0.
  const std::size_t length = (lead >> 5) == 0x06   ? 2
                             : (lead >> 4) == 0x0E ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  if (length == 0 || text.size() < length) return std::nullopt;
  // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four. For
  // C3 A9 that is 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
  char32_t ch = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    ch = (ch << 6) | (next & 0x3F);
  }
  // The smallest character that needs each length, indexed by length. A smaller value is an
  // overlong form, such as C0 80 for 0, and is refused so that each character has a single
  // encoding.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kSmallest[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    return std::nullopt;
  }
  return Utf8Char{ch, length};
}

// Encodes whatever it is given, without a check: the caller must keep surrogates and values above
// 0x10FFFF out. U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

char32_t Codec::ToUnicode(unsigned char byte) const {
  // The tables start at byte 0x80, hence the offset.
  return byte < 0x80 ? byte : high_[byte - 0x80];
}

int Codec::FromUnicode(char32_t ch) const {
  if (ch < 0x80) return static_cast<int>(ch);
  // A shortcut for characters that sit at their own number, as U+00E9 does in 1252. In 1251 that
  // slot holds another character, so the search below runs and ends in -1.
  if (ch < 0x100 && high_[ch - 0x80] == ch) return static_cast<int>(ch);
  for (int i = 0; i < 128; ++i) {
    // The index counts from 0x80: U+20AC is entry 8 of the 1251 table, so its byte is 0x88.
    if (high_[i] == ch) return 0x80 + i;
  }
  return -1;
}

std::string Codec::ToUtf8(std::string_view bytes) const {
  std::string out;
  // A lower bound only, since a byte from 0x80 up becomes two or three bytes of UTF-8.
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(out, ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string Codec::FromUtf8(std::string_view utf8) const {
  std::string out;
  // Enough for the whole result: each character gives one byte and takes at least one.
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const std::optional<Utf8Char> decoded = DecodeUtf8(utf8.substr(at));
    if (!decoded) {
      // The position counts bytes from 1, not characters, so it is larger than the character's
      // place once a longer character came before.
      throw Refusal("the text is not valid UTF-8: byte 0x" +
                    Hex(static_cast<unsigned char>(utf8[at]), 2) + " at position " +
                    std::to_string(at + 1));
    }
    const int byte = FromUnicode(decoded->ch);
    if (byte < 0) {
      throw Refusal("the character U+" + Hex(decoded->ch, 4) + " cannot be written in code page " +
                    Describe());
    }
    out += static_cast<char>(byte);
    at += decoded->length;
  }
  return out;
}

// Follows the same steps as FromUtf8, so the two must accept the same texts; a change to one
// belongs in the other. A partly built result is dropped on failure.
std::optional<std::string> Codec::TryFromUtf8(std::string_view utf8) const {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const std::optional<Utf8Char> decoded = DecodeUtf8(utf8.substr(at));
    if (!decoded) return std::nullopt;
    const int byte = FromUnicode(decoded->ch);
    if (byte < 0) return std::nullopt;
    out += static_cast<char>(byte);
    at += decoded->length;
  }
  return out;
}

std::string Codec::Describe() const {
  return std::to_string(codePage_) + " (" + name_ + ")";
}

const Codec* FindCodec(int codePage) {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // pointer. C++ makes this initialization thread-safe, which matters because prefixes can be
  // examined on several threads.
  static const Codec c1250(1250, k1250, "Central European");
  static const Codec c1251(1251, k1251, "Cyrillic");
  static const Codec c1252(1252, k1252, "Western European");
  switch (codePage) {
    case 1250:
      return &c1250;
    case 1251:
      return &c1251;
    case 1252:
      return &c1252;
    default:
      return nullptr;
  }
}

const Codec& RequireCodec(int codePage) {
  if (const Codec* codec = FindCodec(codePage)) return *codec;
  throw Refusal("the system's code page " + std::to_string(codePage) +
                " is not supported; the game's files can be read in code pages 1250, 1251 "
                "and 1252");
}

char32_t Cp1252ToUnicode(unsigned char byte) {
  // No null check is needed here or in the three functions below, because 1252 is one of
  // FindCodec's cases.
  return FindCodec(1252)->ToUnicode(byte);
}

int UnicodeToCp1252(char32_t ch) {
  return FindCodec(1252)->FromUnicode(ch);
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  return FindCodec(1252)->ToUtf8(bytes);
}

std::string Utf8ToCp1252(std::string_view utf8, bool* lossless) {
  const Codec& codec = *FindCodec(1252);
  std::string out;
  bool kept = true;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::optional<Utf8Char> decoded = DecodeUtf8(utf8.substr(at));
    const int byte = decoded ? codec.FromUnicode(decoded->ch) : -1;
    if (byte < 0) kept = false;
    // A '?' already in the text comes out the same as a replaced character; `kept` alone tells
    // them apart.
    out += byte < 0 ? '?' : static_cast<char>(byte);
    // After a malformed byte the decoding starts again at the very next one, so a three-byte
    // character cut to E2 82 becomes two question marks.
    at += decoded ? decoded->length : 1;
  }
  if (lossless) *lossless = kept;
  return out;
}

}  // namespace vosk
