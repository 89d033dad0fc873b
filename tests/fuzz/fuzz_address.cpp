// The address check and the direct-IP token.
//
// Properties:
// - IsValidAddress agrees with a reference written from the rule (spaces at both ends set aside,
//   four dot-separated groups of one to three digits, each at most 255); CheckAddress gives the
//   text as typed exactly when it agrees, and refuses with "invalid IP" otherwise.
// - The token of a valid address decodes back to the address without its spaces; more widely,
//   every text of the token's characters (digits, '.', ':', space) up to 15 characters without
//   spaces decodes back, and a longer one is refused.
// - The direct-IP page holds the token in its title and is 143 bytes ending CR LF.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "directip/ip_token.h"
#include "directip/start_pages.h"
#include "fuzz_check.h"
#include "gamefolder/file_error.h"

namespace {

using vosk::fuzz::Shown;
using namespace vosk::directip;

bool RefValid(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  int groups = 0;
  std::size_t start = first;
  for (std::size_t i = first; i <= last; ++i) {
    if (i < last && text[i] != '.') continue;
    const std::string_view group = text.substr(start, i - start);
    if (group.empty() || group.size() > 3) return false;
    for (char c : group) {
      if (c < '0' || c > '9') return false;
    }
    if (std::stoi(std::string(group)) > 255) return false;
    ++groups;
    start = i + 1;
  }
  return groups == 4;
}

std::string WithoutSpaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

bool InTokenAlphabet(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == ':' || c == ' ';
}

// The working text a token stands for, from the rules in ip_token.h: each character is the
// position's base letter plus the character's value minus 48, where a digit, '.', ':' and the
// space are worth their own codes. Characters outside those come back as '\0'.
std::string DecodeToken(const std::string& token) {
  FUZZ_CHECK(token.size() == kTokenStart.size() + PositionLetters.size() + kTokenEnd.size(),
             Shown(token));
  FUZZ_CHECK(token.starts_with(kTokenStart) && token.ends_with(kTokenEnd), Shown(token));
  std::string working;
  for (std::size_t i = 0; i < PositionLetters.size(); ++i) {
    const int code = static_cast<unsigned char>(token[kTokenStart.size() + i]);
    const int value = code - static_cast<unsigned char>(PositionLetters[i]) + 48;
    const char c = static_cast<char>(value);
    working += value >= 0 && value < 128 && InTokenAlphabet(c) ? c : '\0';
  }
  return working;
}

// What the working text must be: the text without spaces, padded with spaces to 15, and the
// port.
std::string WorkingText(std::string_view text) {
  std::string working = WithoutSpaces(text);
  working.resize(kAddressWidth, ' ');
  working += kPortSuffix;
  for (char& c : working) {
    if (!InTokenAlphabet(c)) c = '\0';
  }
  return working;
}

// A text near the valid ones: groups of digits with spaces, tabs or other bytes around them.
std::string AddressLike(FuzzedDataProvider& in) {
  static constexpr std::string_view kAround[] = {"", " ", "  ", "\t", ".", "x", {"\0", 1}};
  std::string text(kAround[in.ConsumeIntegralInRange<int>(0, 6)]);
  const int groups = in.ConsumeIntegralInRange(3, 5);
  for (int g = 0; g < groups; ++g) {
    if (g > 0) text += in.ConsumeIntegralInRange(0, 15) == 0 ? ".." : ".";
    const int digits = in.ConsumeIntegralInRange(0, 15) == 0 ? in.ConsumeIntegralInRange(0, 4)
                                                             : in.ConsumeIntegralInRange(1, 3);
    const unsigned value = in.ConsumeIntegral<std::uint16_t>();
    std::string group = std::to_string(value % (digits >= 3 ? 300 : digits == 2 ? 100 : 10));
    while (group.size() < static_cast<std::size_t>(digits)) group.insert(0, "0");
    if (static_cast<int>(group.size()) > digits) group.resize(digits);
    text += group;
  }
  text += kAround[in.ConsumeIntegralInRange<int>(0, 6)];
  if (in.ConsumeBool()) text += std::string(in.ConsumeIntegralInRange(0, 8), ' ');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string text = in.ConsumeBool() ? AddressLike(in) : in.ConsumeRemainingBytesAsString();

  const bool valid = RefValid(text);
  FUZZ_CHECK(IsValidAddress(text) == valid, Shown(text) + (valid ? " is valid" : " is invalid"));
  try {
    FUZZ_CHECK(CheckAddress(text) == text, Shown(text));
    FUZZ_CHECK(valid, Shown(text) + " was accepted");
  } catch (const vosk::Refusal& refusal) {
    FUZZ_CHECK(!valid, Shown(text) + " was refused");
    FUZZ_CHECK(std::string_view(refusal.what()) == kInvalidAddress, refusal.what());
  }

  bool alphabetOnly = true;
  for (char c : text) alphabetOnly = alphabetOnly && InTokenAlphabet(c);
  const bool fits = WithoutSpaces(text).size() <= kAddressWidth;
  std::string token;
  try {
    token = IPConvert(text);
    FUZZ_CHECK(fits, Shown(text) + " is too long and was encoded");
  } catch (const vosk::Refusal& refusal) {
    FUZZ_CHECK(!fits, Shown(text) + " fits and was refused");
    FUZZ_CHECK(std::string_view(refusal.what()) == kInvalidAddress, refusal.what());
    return 0;
  }
  const std::string decoded = DecodeToken(token);
  const std::string expected = WorkingText(text);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == '\0') continue;  // a character the token has no rule for
    FUZZ_CHECK(decoded[i] == expected[i],
               Shown(text) + " -> " + Shown(token) + " decodes to " + Shown(decoded));
  }
  if (alphabetOnly) FUZZ_CHECK(decoded == expected, Shown(text) + " -> " + Shown(decoded));

  if (valid) {
    std::string_view address = std::string_view(decoded).substr(0, kAddressWidth);
    while (address.ends_with(' ')) address.remove_suffix(1);
    FUZZ_CHECK(address == WithoutSpaces(text), Shown(text) + " -> " + Shown(decoded));
    const std::string page = DirectIpPage(text);
    FUZZ_CHECK(page.size() == 143 && page.ends_with("\r\n"), Shown(page));
    const std::string title = "<TITLE>[" + token + "]</TITLE>";
    const std::size_t at = page.find(title);
    FUZZ_CHECK(at != std::string::npos && page.find(token, at + title.size()) == std::string::npos,
               Shown(page));
  }
  return 0;
}
