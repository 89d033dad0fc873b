#include "directip/ip_token.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "directip/start_pages.h"
#include "gamefolder/file_error.h"

namespace vosk::directip {
namespace {

// Tokens worked out by hand from the letter table, so a change to the table or the rule shows.
TEST(IpTokenTest, KnownAddressesGiveTheirTokens) {
  EXPECT_EQ(IPConvert("1.2.3.4"), "NK=eedghhgXVRUYWSZniijlk&CK=&");
  EXPECT_EQ(IPConvert("192.168.0.1"), "NK=epdgfpkff`fYWSZniijlk&CK=&");
  EXPECT_EQ(IPConvert("255.255.255.255"), "NK=flgggohfhgjgihoniijlk&CK=&");
  // Empty: fifteen padding spaces and the port.
  EXPECT_EQ(IPConvert(""), "NK=TWRYUZSXVRUYWSZniijlk&CK=&");
}

// Undoing the substitution with the table gives back the working text: the address padded to
// 15 characters, then the port.
std::string Decode(const std::string& token) {
  std::string working;
  for (std::size_t i = 0; i < 21; ++i) {
    working += static_cast<char>(token[3 + i] - PositionLetters[i] + 48);
  }
  return working;
}

TEST(IpTokenTest, TokenHoldsThePaddedAddressAndThePort) {
  for (const char* address :
       {"0.0.0.0", "10.0.0.1", "1.2.3.4", "192.168.100.200", "255.255.255.255", "9.99.199.249"}) {
    SCOPED_TRACE(address);
    const std::string token = IPConvert(address);
    ASSERT_EQ(token.size(), 29u);
    EXPECT_EQ(token.substr(0, 3), "NK=");
    EXPECT_EQ(token.substr(24), "&CK=&");
    std::string padded = address;
    padded.resize(15, ' ');
    // A padding space decodes as value 32 like any space.
    EXPECT_EQ(Decode(token), padded + ":17478");
    // The port's six characters do not depend on the address.
    EXPECT_EQ(token.substr(18, 6), "niijlk");
  }
}

TEST(IpTokenTest, SpacesAreIgnoredAndTheCallersTextKept) {
  const std::string typed = " 192.168. 0.1 ";
  EXPECT_EQ(IPConvert(typed), IPConvert("192.168.0.1"));
  EXPECT_EQ(typed, " 192.168. 0.1 ");
  // Fifteen characters without spaces: no padding, the port follows at once.
  EXPECT_EQ(Decode(IPConvert("255.255. 255.255")), "255.255.255.255:17478");
  // Seven characters get eight spaces at positions 8 to 15.
  EXPECT_EQ(Decode(IPConvert("1.2.3.4")).substr(7, 8), std::string(8, ' '));
}

TEST(IpTokenTest, LongerThanFifteenHasNoEncoding) {
  EXPECT_THROW(IPConvert("255.255.255.2550"), Refusal);
  EXPECT_NO_THROW(IPConvert("255.255.255.255    "));
}

TEST(IpTokenTest, CompareEncodesByPositionAndValue) {
  struct Case {
    const char* danum;
    const char* daplace;
    char expected;
  };
  const Case cases[] = {
      {"5", "1", 'd' + 5},   // a digit: base + d
      {":", "1", 'd' + 10},  // ":" is one past "9"
      {".", "1", 'd' - 2},   {" ", "1", 'd' - 16},
      {"x", "1", 'd' - 48},                   // any other character has value 0
      {"-", "3", 'b' - 48},                   // a sign too
      {"55", "1", 'd' - 48},                  // not a single character: value 0
      {"7", "10", 'b' + 7},                   // the counter "10" names position 10
      {"7", "21", 'c' + 7},  {"5", "01", 5},  // not one of the texts "1" to "21": base 0
      {"5", "22", 5},        {"5", "", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.danum) + " at " + c.daplace);
    EXPECT_EQ(IPCompare(c.danum, c.daplace), std::string(1, c.expected));
  }
  // Below code 0 there is no character.
  EXPECT_THROW(IPCompare(".", "22"), std::out_of_range);
}

TEST(IpTokenTest, PositionLettersAreFromBToJ) {
  for (char letter : PositionLetters) {
    EXPECT_GE(letter, 'b');
    EXPECT_LE(letter, 'j');
  }
}

TEST(AddressCheckTest, DottedAddressesPassAndEverythingElseIsRefused) {
  for (const char* valid :
       {"192.168.0.1", "10.0.0.1", "0.0.0.0", "255.255.255.255", " 1.2.3.4  ", "010.001.000.001"}) {
    SCOPED_TRACE(valid);
    EXPECT_TRUE(IsValidAddress(valid));
  }
  for (const char* invalid : {"Server IP here",
                              "",
                              "   ",
                              "localhost",
                              "192.168. 0.1",
                              "192.168.0 .1",
                              "1.2.3",
                              "1.2.3.4.5",
                              "256.1.1.1",
                              "1.2.3.999",
                              "1234.1.1.1",
                              "-1.2.3.4",
                              "+1.2.3.4",
                              "1e2.0.0.1",
                              "1.2.3.4e0",
                              "1..2.3",
                              ".1.2.3",
                              "1.2.3.4.",
                              "1,2.3.4",
                              "0x1.2.3.4",
                              "1.2.3.4:80",
                              "255.255.255.2550",
                              "\xB9.2.3.4",
                              "1.2.3.4\n",
                              "\t1.2.3.4\t",  // only spaces are blanks
                              "1.2.3.4\t",
                              " \t1.2.3.4 ",
                              "\v1.2.3.4",
                              "1.2.3.4\r"}) {
    SCOPED_TRACE(invalid);
    EXPECT_FALSE(IsValidAddress(invalid));
    try {
      CheckAddress(invalid);
      ADD_FAILURE() << "accepted";
    } catch (const Refusal& refusal) {
      EXPECT_STREQ(refusal.what(), "invalid IP");
    }
  }
  // The text goes on as typed; the token sets its spaces aside.
  EXPECT_EQ(CheckAddress("  1.2.3.4 "), "  1.2.3.4 ");
  EXPECT_EQ(DirectIpPage(CheckAddress("  1.2.3.4 ")), DirectIpPage("1.2.3.4"));
}

TEST(DirectIpPageTest, PageIsOneLineOf141CharactersAndCrLf) {
  const std::string page = DirectIpPage("1.2.3.4");
  EXPECT_EQ(page,
            "<HTML><HEAD><META http-equiv=\"refresh\" CONTENT=10;URL=\"startup.htm\"><TITLE>["
            "NK=eedghhgXVRUYWSZniijlk&CK=&]</TITLE></HEAD><BODY></BODY></HTML>\r\n");
  EXPECT_EQ(page.size(), 143u);
  EXPECT_EQ(DirectIpPage("255.255.255.255").size(), 143u);
}

}  // namespace
}  // namespace vosk::directip
