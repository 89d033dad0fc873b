#include "servercfg/config_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "tests/support/game_fixture.h"

namespace vosk::servercfg {
namespace {

using testing::GameFixture;

ConfigDocument DocumentAt(const std::string& configPath) {
  ConfigDocument document;
  document.configPath = configPath;
  return document;
}

struct KeyCase {
  const char* name;
  std::string file;
  std::string key;
  std::string expected;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyReader : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyReader, ReadsTheValueAsTheGameWritesIt) {
  const KeyCase& c = GetParam();
  GameFixture game;
  game.Write("vosk.cfg", c.file);
  EXPECT_EQ(ReadConfigValue(game.installation(), game.GamePath("vosk.cfg"), c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KeyReader,
    ::testing::Values(
        KeyCase{"NoLineForTheKey", "time_limit       = 30\r\n", "max_kills", ""},
        KeyCase{"NumberLine", "max_kills        = 30\r\n", "max_kills", "30"},
        KeyCase{"NumberInnerSpacesJoined", "max_kills  =  1 2 3\r\n", "max_kills", "123"},
        KeyCase{"FirstUnquotedLineWins", "timeout = 5\r\ntimeout = 7\r\n", "timeout", "5"},
        KeyCase{"KeyCaseCounts", "MAX_KILLS        = 30\r\n", "max_kills", ""},
        KeyCase{"QuotedFromColumn21", "game_name        = \"My Server\"\r\n", "game_name",
                "My Server"},
        KeyCase{"QuoteAtOtherColumn", "game_name = \"My Server Name\"\r\n", "game_name", "er Name"},
        KeyCase{"QuotesAndEqualsDropped", "game_password    = \"a=b\"c\"  \r\n", "game_password",
                "abc  "},
        KeyCase{"LastQuotedLineWins",
                "red_password     = \"one\"\r\nred_password     = \"two\"\r\n", "red_password",
                "two"},
        KeyCase{
            "ShortQuotedLineStops",
            "red_password     = \"one\"\r\nred_password=\"x\"\r\nred_password     = \"two\"\r\n",
            "red_password", "one"},
        KeyCase{"UnquotedAfterQuotedStillWins",
                "red_password     = \"one\"\r\nred_password     = two\r\n", "red_password", "two"},
        KeyCase{"PrefixOfLongerKey", "crosshairs_color = 3\r\ncrosshairs = 1\r\n", "crosshairs",
                "_color3"},
        KeyCase{"QuoteOnlyInTrailingText", "max_kills        = 30 // \"x\"\r\n", "max_kills",
                "0 // x"},
        KeyCase{"NulCutsQuotedValue", std::string("game_name        = \"ab\0cd\"\r\n", 28),
                "game_name", "ab"},
        KeyCase{"LoneCrEndsLine", "a = 1\rmax_kills = 9\r", "max_kills", "9"},
        KeyCase{"LoneLfDoesNotEndLine", "a = 1\nmax_kills = 9\r\n", "max_kills", ""},
        KeyCase{"LastLineWithoutLineEnd", "// top\r\nmax_kills = 42", "max_kills", "42"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyReaderFile, MissingFileIsCreatedWithItsPathLine) {
  GameFixture game;
  const std::string path = game.GamePath("vosk.cfg");
  EXPECT_EQ(ReadConfigValue(game.installation(), path, "time_limit"), "");
  EXPECT_EQ(game.Read("vosk.cfg"), "//" + path + "\r\n");

  ConfigDocument document = DocumentAt(path);
  LoadConfigText(game.installation(), document);
  EXPECT_EQ(document.text, "//" + path + "\r\n");
}

TEST(KeyReaderFile, MissingFolderGivesEmptyAndCreatesNothing) {
  GameFixture game;
  const std::string path = game.GamePath("nofolder\\vosk.cfg");
  EXPECT_EQ(ReadConfigValue(game.installation(), path, "time_limit"), "");
  EXPECT_FALSE(game.Has("nofolder"));
}

TEST(KeyReaderFile, EmptyKeyIsRefusedBeforeTheFileIsTouched) {
  GameFixture game;
  EXPECT_THROW(ReadConfigValue(game.installation(), game.GamePath("vosk.cfg"), ""),
               std::invalid_argument);
  EXPECT_FALSE(game.Has("vosk.cfg"));
}

struct ReplaceCase {
  const char* name;
  std::string text, find, replacement, expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
  *os << c.name;
}

class ReplaceAllRules : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllRules, Replaces) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(ReplaceAll(c.text, c.find, c.replacement), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllRules,
    ::testing::Values(ReplaceCase{"NotFound", "abc", "x", "y", "abc"},
                      ReplaceCase{"EveryOccurrenceLastAtEnd", "a=1 a=1", "a=1", "b", "b b"},
                      ReplaceCase{"IgnoresCaseKeepsOtherLetters", "Time_Limit = 3 TIME",
                                  "time_limit", "x", "x = 3 TIME"},
                      ReplaceCase{"ReplacementNotRescanned", "aa", "a", "aa", "aaaa"},
                      ReplaceCase{"OccurrenceFormedByRemovalNotFound", "aab", "ab", "", "a"},
                      ReplaceCase{"PlainTextAcrossLines", "x = 3\r\nx = 30\r\n", "x = 3", "x = 45",
                                  "x = 45\r\nx = 450\r\n"},
                      ReplaceCase{"EmptyFindLeavesText", "abc", "", "x", "abc"},
                      ReplaceCase{"FindLongerThanText", "ab", "abc", "x", "ab"},
                      ReplaceCase{"HighBytesCompareExactly", "\xC4x\xE4x", "\xE4x", "y", "\xC4xy"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StripSpacesRule, RemovesOnlySpaces) {
  EXPECT_EQ(StripSpaces(" 1 2\t3 "), "12\t3");
  EXPECT_EQ(StripSpaces("    "), "");
}

TEST(ConfigText, SaveRightAfterLoadIsByteIdentical) {
  for (const std::string& content :
       {std::string("a = 1\r\nb = \"x\"\r\n"), std::string("a = 1\n"), std::string("a\r")}) {
    GameFixture game;
    game.Write("vosk.cfg", content);
    ConfigDocument document = DocumentAt(game.GamePath("vosk.cfg"));
    LoadConfigText(game.installation(), document);
    EXPECT_EQ(document.text, content);
    SaveConfigText(game.installation(), document);
    SaveConfigText(game.installation(), document);
    EXPECT_EQ(game.Read("vosk.cfg"), content);
  }
}

TEST(ConfigText, SaveAddsLineEndOnlyWhereMissing) {
  GameFixture game;
  game.Write("vosk.cfg", "a = 1");
  ConfigDocument document = DocumentAt(game.GamePath("vosk.cfg"));
  LoadConfigText(game.installation(), document);
  SaveConfigText(game.installation(), document);
  EXPECT_EQ(game.Read("vosk.cfg"), "a = 1\r\n");
  EXPECT_FALSE(ConfigChangedOnDisk(game.installation(), document));
}

TEST(ConfigText, FailedSaveLeavesTheOldFileAndNamesIt) {
  GameFixture game;
  game.Write("vosk.cfg", "a = 1\r\n");
  ConfigDocument document = DocumentAt(game.GamePath("vosk.cfg"));
  LoadConfigText(game.installation(), document);
  document.text = "a = 2\r\n";
  SetFileFaultHookForTesting(
      [](std::string_view op, const std::string&) { return op == "write" ? ENOSPC : 0; });
  try {
    SaveConfigText(game.installation(), document);
    ADD_FAILURE() << "the save should fail";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), game.HostFile("vosk.cfg"));
    EXPECT_EQ(error.reason(), SystemReason(ENOSPC));
  }
  SetFileFaultHookForTesting({});
  EXPECT_EQ(game.Read("vosk.cfg"), "a = 1\r\n");
  EXPECT_EQ(document.text, "a = 2\r\n");
}

TEST(ConfigText, UnloadedTextIsNeverSaved) {
  GameFixture game;
  game.Write("vosk.cfg", "a = 1\r\n");
  ConfigDocument document = DocumentAt(game.GamePath("vosk.cfg"));
  SetFileFaultHookForTesting(
      [](std::string_view op, const std::string&) { return op == "read" ? EIO : 0; });
  EXPECT_THROW(LoadConfigText(game.installation(), document), FileError);
  SetFileFaultHookForTesting({});
  EXPECT_THROW(SaveConfigText(game.installation(), document), Refusal);
  EXPECT_EQ(game.Read("vosk.cfg"), "a = 1\r\n");
}

TEST(ConfigText, OutsideChangeIsNoticed) {
  GameFixture game;
  game.Write("vosk.cfg", "a = 1\r\n");
  ConfigDocument document = DocumentAt(game.GamePath("vosk.cfg"));
  LoadConfigText(game.installation(), document);
  EXPECT_FALSE(ConfigChangedOnDisk(game.installation(), document));
  game.Write("vosk.cfg", "a = 1\r\nb = 2\r\n");
  EXPECT_TRUE(ConfigChangedOnDisk(game.installation(), document));
}

}  // namespace
}  // namespace vosk::servercfg
