/*
 * Checks the byte-to-character tables of three code pages and the case-insensitive name comparison
 * that uses them. Hand-picked bytes and letters pin single mappings, loops over all 256 bytes
 * cover whole pages, and refusals are judged by fragments of the thrown message. On Windows the
 * same tables and folding are also compared with the system's own functions. The tests share no
 * changing state and can run in any order, but the expected literals hold only if the compiler
 * reads and stores narrow strings as UTF-8.
 */
#include "gamefolder/codepage.h"

#include <gtest/gtest.h>

#include <set>

#include "gamefolder/file_error.h"
#include "gamefolder/name_compare.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vosk {
namespace {

// The loops over whole code pages take their pages from here, so a page left out of this list gets
// neither the round trip nor the comparison with the system.
constexpr int kKnown[] = {1250, 1251, 1252};

// Returns a placeholder when nothing is thrown, so a missing refusal fails the caller's search for
// a fragment and appears in its output.
std::string RefusalOf(const Codec& codec, std::string_view utf8) {
  try {
    codec.FromUtf8(utf8);
  } catch (const Refusal& refusal) {
    return refusal.what();
  }
  return "(no refusal)";
}

struct ByteCase {
  int codePage;
  unsigned char byte;
  char32_t ch;
};

TEST(Codec, MapsEachCodePage) {
  // Bytes with no assigned character, such as 0x81 in 1252, are expected to become the control
  // character of the same number, which lets them survive a round trip.
  const ByteCase cases[] = {
      {1250, 'A', U'A'},     {1250, 0x80, U'€'},    {1250, 0x8A, U'Š'},    {1250, 0xA3, U'Ł'},
      {1250, 0xB9, U'ą'},    {1250, 0xE8, U'č'},    {1250, 0xFF, U'˙'},    {1250, 0x81, U'\x81'},
      {1250, 0x83, U'\x83'}, {1250, 0x88, U'\x88'}, {1250, 0x90, U'\x90'}, {1250, 0x98, U'\x98'},
      {1251, 0x80, U'Ђ'},    {1251, 0x88, U'€'},    {1251, 0xA8, U'Ё'},    {1251, 0xB9, U'№'},
      {1251, 0xC0, U'А'},    {1251, 0xFF, U'я'},    {1251, 0x98, U'\x98'}, {1252, 0x80, U'€'},
      {1252, 0x9F, U'Ÿ'},    {1252, 0xA0, U'\xA0'}, {1252, 0xE9, U'é'},    {1252, 0x81, U'\x81'},
      {1252, 0x8D, U'\x8D'}, {1252, 0x8F, U'\x8F'}, {1252, 0x90, U'\x90'}, {1252, 0x9D, U'\x9D'},
      {1252, 0x00, U'\0'},
  };
  for (const ByteCase& c : cases) {
    const Codec& codec = RequireCodec(c.codePage);
    EXPECT_EQ(codec.ToUnicode(c.byte), c.ch) << c.codePage << " byte " << int(c.byte);
    EXPECT_EQ(codec.FromUnicode(c.ch), c.byte) << c.codePage << " byte " << int(c.byte);
  }
}

TEST(Codec, EveryByteRoundTrips) {
  // Holds byte 0 as well, so it is built by appending; a plain literal would end at the NUL when
  // converted to a string.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (int page : kKnown) {
    const Codec& codec = RequireCodec(page);
    std::set<char32_t> characters;
    for (int b = 0; b < 256; ++b) characters.insert(codec.ToUnicode(static_cast<unsigned char>(b)));
    // 256 distinct characters mean that no two bytes share one; otherwise the way back could not
    // restore both.
    EXPECT_EQ(characters.size(), 256u) << page;
    EXPECT_EQ(codec.FromUtf8(codec.ToUtf8(all)), all) << page;
    EXPECT_EQ(codec.TryFromUtf8(codec.ToUtf8(all)), all) << page;
  }
}

TEST(Codec, RefusesWhatTheCodePageCannotHold) {
  struct Case {
    int codePage;
    std::string utf8;
    std::string named;
  };
  // Positions count bytes from 1, and a broken sequence is reported at its first byte: in
  // "x\xED\xA0\x80" the surrogate starts at position 2.
  const Case cases[] = {
      {1252, "game Ωmega", "U+03A9"},
      {1252, "Łukasz", "U+0141"},
      {1250, "Жук", "U+0416"},
      {1251, "é", "U+00E9"},
      {1252, "smile \xF0\x9F\x98\x80", "U+1F600"},
      {1252, "ab\xFF", "byte 0xFF at position 3"},
      {1252, "\xC0\xAF", "byte 0xC0 at position 1"},       // overlong '/'
      {1252, "x\xED\xA0\x80", "byte 0xED at position 2"},  // a UTF-16 surrogate
      {1252, "\xE2\x82", "byte 0xE2 at position 1"},       // cut short
      {1252, "\x80", "byte 0x80 at position 1"},           // a stray continuation byte
  };
  for (const Case& c : cases) {
    const Codec& codec = RequireCodec(c.codePage);
    const std::string message = RefusalOf(codec, c.utf8);
    EXPECT_NE(message.find(c.named), std::string::npos) << c.utf8 << ": " << message;
    EXPECT_EQ(codec.TryFromUtf8(c.utf8), std::nullopt) << c.utf8;
  }
  EXPECT_NE(RefusalOf(RequireCodec(1252), "Ω").find("code page 1252"), std::string::npos);
  EXPECT_EQ(RequireCodec(1251).FromUtf8("Жук €"), "\xC6\xF3\xEA \x88");
  // The d is written as \x64 because a hex escape takes every hex digit that follows, so "\xF3d"
  // would be read as one oversized escape.
  EXPECT_EQ(RequireCodec(1250).FromUtf8("Łódź"), "\xA3\xF3\x64\x9F");
}

TEST(RequireCodec, RefusesAnUnknownCodePageNamingTheKnownOnes) {
  EXPECT_EQ(FindCodec(932), nullptr);
  try {
    RequireCodec(932);
    FAIL() << "no refusal";
  } catch (const Refusal& refusal) {
    const std::string message = refusal.what();
    EXPECT_NE(message.find("932"), std::string::npos) << message;
    EXPECT_NE(message.find("1250, 1251 and 1252"), std::string::npos) << message;
  }
  // The expected letter is the Cyrillic А, U+0410; a Latin A looks the same but would fail.
  EXPECT_EQ(RequireCodec(1251).ToUtf8("\xC0"), "А");
  EXPECT_EQ(RequireCodec(1251).FromUtf8("я"), "\xFF");
  // The Windows-1252 functions do not depend on any other.
  EXPECT_EQ(Cp1252ToUtf8("\xC0"), "À");
}

TEST(Cp1252, KeepsItsLossyConversion) {
  bool lossless = true;
  // One '?' replaces the whole two-byte Ω and another the invalid byte 0xFF, while € has its own
  // byte, 0x80.
  EXPECT_EQ(Utf8ToCp1252("aΩ\xFF€", &lossless), "a??\x80");
  EXPECT_FALSE(lossless);
  // The flag is still false from the previous call, so the check after this one also proves that a
  // clean conversion sets it back to true.
  EXPECT_EQ(Utf8ToCp1252("Märsh", &lossless), "M\xE4rsh");
  EXPECT_TRUE(lossless);
  EXPECT_EQ(Cp1252ToUtf8("M\xE4rsh \x9D"), "Märsh \xC2\x9D");
}

// Names are compared without regard to case in the files' code page: its own letters fold,
// whatever bytes they have.
TEST(CaseFold, LowersTheLettersOfEachCodePage) {
  struct Case {
    int codePage;
    std::string upper;
    std::string lower;
  };
  // The distance between cases varies, so adding 0x20 is not enough: in 1252 0x9F folds to 0xFF,
  // and in 1251 0xB2 folds to 0xB3.
  const Case cases[] = {
      {1252, "VOSK.CFG \xC9\xDE\x8A\x8C\x8E\x9F", "vosk.cfg \xE9\xFE\x9A\x9C\x9E\xFF"},
      {1250, "\xA3\xA5\xAA\xAF\x8C\x8F\xC8\xD8", "\xB3\xB9\xBA\xBF\x9C\x9F\xE8\xF8"},  // ŁĄŞŻŚŹČŘ
      {1251, "\xC0\xDF\xA8\x80\x8A\xA5\xB2", "\xE0\xFF\xB8\x90\x9A\xB4\xB3"},  // АЯЁЂЉҐІ
  };
  for (const Case& c : cases) {
    const Codec& codec = RequireCodec(c.codePage);
    EXPECT_EQ(LowerText(c.upper, codec), c.lower) << c.codePage;
    EXPECT_TRUE(EqualsNoCase(c.upper, c.lower, codec)) << c.codePage;
  }
  // The same byte is another letter, or none, in another code page.
  EXPECT_EQ(LowerByte('\xC0', RequireCodec(1252)), '\xE0');  // À
  EXPECT_EQ(LowerByte('\xA3', RequireCodec(1252)), '\xA3');  // £
  EXPECT_FALSE(EqualsNoCase("\xA3", "\xB3", RequireCodec(1252)));
  // The multiplication sign lies among the capitals, and a blind shift by 0x20 would turn it into
  // the division sign, 0xF7.
  EXPECT_EQ(LowerByte('\xD7', RequireCodec(1252)), '\xD7');                               // ×
  EXPECT_TRUE(EqualsNoCase("\xA3\xF3\x64\x8F", "\xB3\xD3\x44\x9F", RequireCodec(1250)));  // Łódź
}

#ifdef _WIN32
// The fold is the system's: two bytes are the same name for CompareStringOrdinal exactly when
// they are for EqualsNoCase.
TEST(CaseFold, AgreesWithTheSystem) {
  for (int page : kKnown) {
    const Codec& codec = RequireCodec(page);
    for (int a = 0; a < 256; ++a) {
      const auto wa = static_cast<wchar_t>(codec.ToUnicode(static_cast<unsigned char>(a)));
      // Starting above a visits each unordered pair once, 32640 per page; the swapped order is not
      // tried.
      for (int b = a + 1; b < 256; ++b) {
        const auto wb = static_cast<wchar_t>(codec.ToUnicode(static_cast<unsigned char>(b)));
        const bool system = ::CompareStringOrdinal(&wa, 1, &wb, 1, TRUE) == CSTR_EQUAL;
        const std::string x(1, static_cast<char>(a));
        const std::string y(1, static_cast<char>(b));
        EXPECT_EQ(EqualsNoCase(x, y, codec), system) << page << ": " << a << " " << b;
      }
    }
  }
}

// The tables agree with the system's own conversion, byte by byte, in both directions.
TEST(Codec, AgreesWithTheSystem) {
  for (int page : kKnown) {
    const Codec& codec = RequireCodec(page);
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      wchar_t wide = 0;
      // Without flags, unassigned bytes are converted to control characters; MB_ERR_INVALID_CHARS
      // could make the call fail on them.
      ASSERT_EQ(::MultiByteToWideChar(page, 0, &byte, 1, &wide, 1), 1) << page;
      EXPECT_EQ(static_cast<char32_t>(wide), codec.ToUnicode(static_cast<unsigned char>(b)))
          << page << " byte " << b;
      char back = 0;
      BOOL lost = FALSE;
      // A substituted default character also counts as one byte written, so only the lost flag
      // tells it from a real match. WC_NO_BEST_FIT_CHARS keeps a merely similar character from
      // passing as one.
      ASSERT_EQ(
          ::WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, &wide, 1, &back, 1, nullptr, &lost), 1);
      EXPECT_FALSE(lost) << page << " byte " << b;
      EXPECT_EQ(back, byte) << page << " byte " << b;
    }
  }
}
#endif

}  // namespace
}  // namespace vosk
