// The direct-IP token: a server address and the game's port, letter-substituted position by
// position, as the game reads it from the title of its start page.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vosk::directip {

// Every address is joined on the game's own port.
inline constexpr std::string_view kPortSuffix = ":17478";
// Addresses are padded with spaces to this length before the port is appended.
inline constexpr std::size_t kAddressWidth = 15;
inline constexpr std::string_view kTokenStart = "NK=";
inline constexpr std::string_view kTokenEnd = "&CK=&";

// The base letter of each position 1 to 21 of the working text. The game's decoder must
// agree with these values exactly: a token made with other letters names another server.
inline constexpr std::array<char, 21> PositionLetters = {
    'd', 'g', 'b', 'i', 'e', 'j', 'c', 'h', 'f', 'b', 'e',
    'i', 'g', 'c', 'j', 'd', 'h', 'b', 'f', 'e', 'c',
};

// One character `danum` encoded at position `daplace` (decimal text, "1" to "21"): the
// position's base letter plus the character's value minus 48. Throws std::out_of_range when
// the code is no single-byte character (only possible outside positions 1 to 21).
std::string IPCompare(std::string_view danum, std::string_view daplace);

// The token for an address: "NK=" + 21 encoded characters + "&CK=&". Spaces are ignored.
// An address longer than 15 characters without its spaces has no encoding and is refused
// with vosk::Refusal("invalid IP").
std::string IPConvert(std::string_view daip);

}  // namespace vosk::directip
