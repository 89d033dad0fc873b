/*
 * Turns a server address into the token for the start page's title. The address is stripped of
 * spaces, padded to a fixed width and joined with the port, then each character is shifted by the
 * base letter of its position.
 */
#include "directip/ip_token.h"

#include <cstdint>
#include <stdexcept>

#include "gamefolder/file_error.h"
#include "gamefolder/text.h"

namespace vosk::directip {
namespace {

int CharacterValue(std::string_view danum) {
  if (danum.size() != 1) return 0;
  const char c = danum[0];
  if (c >= '0' && c <= '9') return c;  // the digit's own code, 48 to 57
  switch (c) {
    case ':':
      return 58;
    case '.':
      return 46;
    case ' ':
      return 32;
    default:
      // Any other character counts as 0 and still encodes without an error, so the address has to
      // be checked beforehand.
      return 0;
  }
}

int BaseLetterCode(std::string_view daplace) {
  // The counter is text: only the exact texts "1" to "21" name a position.
  for (std::size_t position = 1; position <= PositionLetters.size(); ++position) {
    if (daplace == std::to_string(position)) {
      return static_cast<unsigned char>(PositionLetters[position - 1]);
    }
  }
  return 0;
}

}  // namespace

std::string IPCompare(std::string_view danum, std::string_view daplace) {
  // For '1' at position 1 the base 'd' is 100, so 100 + 49 - 48 = 101, which is 'e'.
  const auto code = static_cast<std::int16_t>(BaseLetterCode(daplace) + CharacterValue(danum) - 48);
  if (code < 0 || code > 255) {
    throw std::out_of_range("no character for code " + std::to_string(code) + " at position " +
                            std::string(daplace));
  }
  return std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

std::string IPConvert(std::string_view daip) {
  std::string working = StripSpaces(daip);
  if (working.size() > kAddressWidth) throw Refusal("invalid IP");
  working.resize(kAddressWidth, ' ');
  working += kPortSuffix;

  std::string counter = "0";
  std::string encoded;
  for (std::size_t at = 0; at < working.size(); ++at) {
    counter = std::to_string(std::stoi(counter) + 1);
    encoded += IPCompare(std::string_view(working).substr(at, 1), counter);
  }
  return std::string(kTokenStart) + encoded + std::string(kTokenEnd);
}

}  // namespace vosk::directip
