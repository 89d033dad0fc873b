// The codec between the game files' bytes and characters. The files are single-byte text in
// the system's code page (Windows: GetACP(); a Wine prefix: the ACP of its registry;
// Windows-1252 where neither says). Code pages 1250, 1251 and 1252 are known; in each, the
// bytes the code page leaves unassigned stand for the C1 controls of the same number, so every
// byte 0-255 round-trips, as the system's own conversion does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vosk {

class Codec {
 public:
  int codePage() const { return codePage_; }

  // The character a byte stands for.
  char32_t ToUnicode(unsigned char byte) const;
  // The byte that stands for a character, or -1 when the code page has none.
  int FromUnicode(char32_t ch) const;

  std::string ToUtf8(std::string_view bytes) const;
  // The bytes of a UTF-8 text. Throws Refusal naming the character (as U+XXXX) that the code
  // page cannot hold, or the first byte that is not UTF-8; never substitutes a character.
  std::string FromUtf8(std::string_view utf8) const;
  // The same without the refusal: nullopt where FromUtf8 would refuse.
  std::optional<std::string> TryFromUtf8(std::string_view utf8) const;

  // "1252 (Western European)", for messages.
  std::string Describe() const;

 private:
  friend const Codec* FindCodec(int codePage);
  Codec(int codePage, const char16_t* high, const char* name)
      : codePage_(codePage), high_(high), name_(name) {}

  int codePage_;
  const char16_t* high_;  // the characters of bytes 0x80-0xFF
  const char* name_;
};

// The codec of a known code page, or nullptr.
const Codec* FindCodec(int codePage);
// The same; throws Refusal naming the code page and the known ones when it is not known.
const Codec& RequireCodec(int codePage);

// The code page of the files where nothing names another.
inline constexpr int kDefaultCodePage = 1252;

// Windows-1252 alone, for callers that do not depend on the system.
char32_t Cp1252ToUnicode(unsigned char byte);
int UnicodeToCp1252(char32_t ch);
std::string Cp1252ToUtf8(std::string_view bytes);
// Characters the code page cannot hold become '?'; `lossless` (when given) says whether
// every character could be kept. Malformed UTF-8 bytes are taken as '?'.
std::string Utf8ToCp1252(std::string_view utf8, bool* lossless = nullptr);

// One UTF-8 character decoded from the front of `text`: its value and length, or nullopt
// when the first byte starts no valid character (stray, overlong, surrogate, beyond U+10FFFF,
// cut short).
struct Utf8Char {
  char32_t ch;
  std::size_t length;
};
std::optional<Utf8Char> DecodeUtf8(std::string_view text);
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace vosk
