#include "servercfg/config_file.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/part_bytes.h"

namespace vosk::servercfg {
namespace {

const Codec& k1252 = RequireCodec(1252);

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
  EXPECT_EQ(FindConfigValue(c.file, c.key).value_or(""), c.expected);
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

// The reader over bytes: nullopt only when no line matches at all.
TEST(KeyReaderText, NoMatchingLineIsNotAnEmptyValue) {
  EXPECT_EQ(FindConfigValue("time_limit       = 30\r\n", "max_kills"), std::nullopt);
  EXPECT_EQ(FindConfigValue("", "max_kills"), std::nullopt);
  EXPECT_EQ(FindConfigValue("max_kills        = \r\n", "max_kills"), "");
  EXPECT_EQ(FindConfigValue("red_password=\"x\"\r\n", "red_password"), "");  // short: stops
  EXPECT_THROW(FindConfigValue("a = 1", ""), std::invalid_argument);
}

// Texts where the rules of several keys meet: prefixes of one another, quoted and unquoted
// lines of one key, short quoted lines, NULs, lone CR and LF.
const std::vector<std::string>& TrickyTexts() {
  static const std::vector<std::string> texts = {
      "",
      "\r\n\r\r\n",
      "time_limit       = 30\r\ntimeout          = 5\r\ntime = 1\r\n",
      "crosshairs_color = 3\r\ncrosshairs = 1\r\n",
      "mp_NoWeaponRecoil= 1\rmp_NoWeaponRecoilX = \"2\"\r\nmp_NoWeaponRecoil= 0\n",
      "game_name        = \"one\"\r\ngame_name=\"x\"\r\ngame_name        = \"two\"\r\n",
      "game_name        = \"one\"\r\ngame_name        = plain\r\ngame_name = \"three\"\r\n",
      "red_password     = \"a=b\"c\"\r\nred_password     = \"x\\0y\"\r\n",
      std::string("login_password   = \"ab\0cd\"\r\nsquad_password   = 1\0 2\r\n", 50),
      "max_kills        = 30 // \"x\"\r\nmax_kills        = 40\r\n",
      "maxplayers = 8\nmaxplayers = 9\rmaxplayers = 10",
      "yellow_password\r\nyellow_password  = \"late\"\r\n",
      "a\r\nab = 1\r\nabc = \"quoted value here\"\r\nb\r\nabcd\r\nab\r\n",
  };
  return texts;
}

TEST(KeyReaderText, OneWalkGivesWhatEachKeyReadGives) {
  // The table's keys and a set that are prefixes of one another.
  const std::vector<std::string_view> keys = {"game_name",
                                              "red_password",
                                              "login_password",
                                              "squad_password",
                                              "yellow_password",
                                              "time_limit",
                                              "timeout",
                                              "time",
                                              "max_kills",
                                              "maxplayers",
                                              "crosshairs",
                                              "crosshairs_color",
                                              "mp_NoWeaponRecoil",
                                              "a",
                                              "ab",
                                              "abc",
                                              "b",
                                              "ab"};
  for (const std::string& text : TrickyTexts()) {
    SCOPED_TRACE(::testing::PrintToString(text));
    const auto all = FindConfigValues(text, keys);
    ASSERT_EQ(all.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(all[i], FindConfigValue(text, keys[i])) << keys[i];
    }
  }
}

TEST(KeyReaderText, OneWalkMatchesEachKeyReadOnRandomTexts) {
  // Small pieces that make keys, values, quotes, "=", NULs and every kind of line end.
  const std::vector<std::string> pieces = {"k",
                                           "ke",
                                           "key",
                                           "K",
                                           " ",
                                           "=",
                                           "\"",
                                           "\r",
                                           "\n",
                                           "\r\n",
                                           std::string(1, '\0'),
                                           "x",
                                           "                 ",
                                           "key              = \""};
  const std::vector<std::string_view> keys = {"k", "ke", "key", "keyx", "e", "K"};
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    const auto all = FindConfigValues(text, keys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      ASSERT_EQ(all[i], FindConfigValue(text, keys[i]))
          << keys[i] << " in " << ::testing::PrintToString(text);
    }
  }
}

TEST(KeyReaderText, PiecesGiveWhatTheWholeTextGives) {
  // A file read in chunks: every split of every text, and pieces of a few bytes, read the same
  // values as the text in one piece (lines and CR LF cut anywhere).
  const std::vector<std::string_view> keys = {"time_limit",      "timeout", "time", "game_name",
                                              "yellow_password", "a",       "ab",   "abc",
                                              "maxplayers"};
  const auto inPieces = [&](std::string_view text, std::size_t first, std::size_t size) {
    ConfigValuesReader reader(keys);
    reader.Feed(text.substr(0, first));
    for (std::size_t at = first; at < text.size(); at += size) reader.Feed(text.substr(at, size));
    return reader.Finish();
  };
  for (const std::string& text : TrickyTexts()) {
    SCOPED_TRACE(::testing::PrintToString(text));
    const auto whole = FindConfigValues(text, keys);
    for (std::size_t first = 0; first <= text.size(); ++first) {
      ASSERT_EQ(inPieces(text, first, text.size() + 1), whole) << "split at " << first;
    }
    for (std::size_t size = 1; size <= 5; ++size) ASSERT_EQ(inPieces(text, 0, size), whole);
  }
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
  EXPECT_EQ(ReplaceAll(c.text, c.find, c.replacement, k1252), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllRules,
    ::testing::Values(
        ReplaceCase{"NotFound", "abc", "x", "y", "abc"},
        ReplaceCase{"EveryOccurrenceLastAtEnd", "a=1 a=1", "a=1", "b", "b b"},
        ReplaceCase{"IgnoresCaseKeepsOtherLetters", "Time_Limit = 3 TIME", "time_limit", "x",
                    "x = 3 TIME"},
        ReplaceCase{"ReplacementNotRescanned", "aa", "a", "aa", "aaaa"},
        ReplaceCase{"OccurrenceFormedByRemovalNotFound", "aab", "ab", "", "a"},
        ReplaceCase{"PlainTextAcrossLines", "x = 3\r\nx = 30\r\n", "x = 3", "x = 45",
                    "x = 45\r\nx = 450\r\n"},
        ReplaceCase{"EmptyFindLeavesText", "abc", "", "x", "abc"},
        ReplaceCase{"FindLongerThanText", "ab", "abc", "x", "ab"},
        // Windows-1252 letters fold like ASCII ones: "CAFÉ" is found by "café".
        ReplaceCase{"CodePageLettersFold", "CAF\xC9 caf\xE9", "caf\xE9", "tea", "tea tea"},
        ReplaceCase{"CodePageOwnLettersFold", "\x8A\x9F \x9A\xFF", "\x9a\xff", "x", "x x"},
        ReplaceCase{"NonLettersStayExact", "\xD7\xF7 \xB5", "\xF7\xF7", "x", "\xD7\xF7 \xB5"}),
    [](const auto& info) { return std::string(info.param.name); });

// The one-pass rewrite against the rewrites one after another.
struct OwnedRewrite {
  std::string find, replacement;
  bool quoted = false;
};

struct RewriteCase {
  const char* name;
  std::string text;
  std::vector<OwnedRewrite> owned;
  bool onePass;  // whether the pass can do it without the sequence

  std::vector<LineRewrite> rewrites() const {
    std::vector<LineRewrite> out;
    for (const OwnedRewrite& r : owned) out.push_back({r.find, r.replacement, r.quoted});
    return out;
  }
};

void PrintTo(const RewriteCase& c, std::ostream* os) {
  *os << c.name;
}

class RewriteLinesRules : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteLinesRules, OnePassEqualsSequence) {
  const RewriteCase& c = GetParam();
  const std::vector<LineRewrite> rewrites = c.rewrites();
  std::string inSequence = c.text;
  const RewriteReport expected = RewriteLinesInSequence(inSequence, rewrites, k1252);
  std::string onePass = c.text;
  const RewriteReport report = RewriteLines(onePass, rewrites, k1252);
  EXPECT_EQ(onePass, inSequence);
  EXPECT_EQ(report.found, expected.found);
  EXPECT_EQ(report.onePass, c.onePass);
  // The sequence counts a change that a later rewrite undoes.
  if (report.onePass || onePass != c.text) {
    EXPECT_EQ(report.changed, onePass != c.text);
  }
}

const std::string kTime = "time_limit       = ";
const std::string kKills = "max_kills        = ";
const std::string kName = "game_name        = \"";

INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteLinesRules,
    ::testing::Values(
        RewriteCase{"NeighbourLines",
                    kTime + "30\r\n" + kKills + "50\r\n" + kName + "Bob\"\r\n",
                    {{kKills + "50", kKills + "7"},
                     {kTime + "30", kTime + "45"},
                     {kName + "Bob", kName + "Robert", true}},
                    true},
        RewriteCase{"WholeValuesOnlyAndEveryOccurrence",
                    kTime + "3\r\n" + kTime + "30\r\nTIME_LIMIT       = 3 // x\r\n" + kTime + "3",
                    {{kTime + "3", kTime + "45"}},
                    true},
        RewriteCase{"EqualRowsOnlyCounted",
                    kTime + "30\r\n" + kKills + "50\r\n",
                    {{kTime + "30", kTime + "30"},
                     {kKills + "9", kKills + "9"},
                     {kKills + "50", kKills + "60"}},
                    true},
        RewriteCase{"OtherCapitalsMatch",
                    "TIME_LIMIT       = 30\r\nMax_Kills        = 50",
                    {{kTime + "30", kTime + "30"}, {kKills + "50", kKills + "50 "}},
                    true},
        RewriteCase{"LaterUndoesEarlier",
                    kTime + "30\r\n",
                    {{kTime + "30", kTime + "30x"}, {kTime + "30x", kTime + "30"}},
                    false},
        // A later rewrite finds the line an earlier one wrote.
        RewriteCase{"LaterFindsEarlierReplacement",
                    kTime + "30\r\n",
                    {{kTime + "30", kTime + "45"}, {kTime + "45", kTime + "50"}},
                    false},
        // A value holding another setting's line start: the later rewrite matches across it.
        RewriteCase{
            "ValueFormsAnotherLine",
            kTime + "30          = 5\r\n",
            {{kTime + "30", kTime + "timeout"}, {"timeout          = 5", "timeout          = 9"}},
            false},
        // Occurrences of two rewrites overlap in the text as it is.
        RewriteCase{"OverlappingOccurrences",
                    kKills + "5time_limit       = 30\r\n",
                    {{kTime + "30", kTime + "45"}, {kKills + "5time_limit", kKills + "7"}},
                    false},
        RewriteCase{"EarlierDestroysLaterOccurrence",
                    kKills + "5time_limit       = 30\r\n",
                    {{kKills + "5time_limit", kKills + "7"}, {kTime + "30", kTime + "45"}},
                    false},
        RewriteCase{"FindWithoutEqualsGoesInSequence", "abc abc\r\n", {{"abc", "x"}}, false},
        RewriteCase{"LongFindGoesInSequence",
                    kName + std::string(300, 'n') + "\"\r\n",
                    {{kName + std::string(300, 'n'), kName + "short", true}},
                    false},
        RewriteCase{"EmptyFindFindsNothing", "a = 1\r\n", {{"", "x"}, {"a = 1", "a = 2"}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts and rewrites over a small alphabet, the texts made of the rewrites' own finds and
// replacements (in other capitals too) and a few characters between them, so that occurrences
// meet, overlap and form anew far more often than in any real file.
TEST(RewriteLinesRandom, OnePassEqualsSequenceOnSmallAlphabets) {
  std::mt19937 random(11);
  auto make = [&](std::string_view letters, int longest) {
    std::string out;
    const int length = static_cast<int>(random() % (longest + 1));
    for (int i = 0; i < length; ++i) out += letters[random() % letters.size()];
    return out;
  };
  // Keys that the finds begin with, in other capitals and as prefixes of one another.
  const std::vector<std::string_view> keys = {"a", "A", "ab", "b", "aA"};
  int onePassChanges = 0;
  int keptKeyLines = 0;
  const int rounds = 30000;
  for (int round = 0; round < rounds; ++round) {
    const int count = 1 + static_cast<int>(random() % 4);
    std::vector<std::string> finds;
    std::vector<std::string> replacements;
    for (int i = 0; i < count; ++i) {
      // Mostly line-like: a short key, "=", a short value; now and then no "=" at all.
      finds.push_back(random() % 10 == 0 ? make("aAb ", 3)
                                         : make("aAb", 2) + "=" + make("aAb\" ", 3));
      replacements.push_back(random() % 8 == 0 ? finds.back() : make("aAb= \"", 5));
    }
    std::string text;
    const int pieces = static_cast<int>(random() % 9);
    for (int i = 0; i < pieces; ++i) {
      switch (random() % 4) {
        case 0:
          text += finds[random() % finds.size()];
          break;
        case 1: {
          std::string upper = finds[random() % finds.size()];
          for (char& c : upper) c = c == 'a' ? 'A' : c;
          text += upper;
          break;
        }
        case 2:
          text += replacements[random() % replacements.size()];
          break;
        default:
          text += make("aAb= \"\r\n\t", 3);
      }
    }
    std::vector<LineRewrite> rewrites;
    for (int i = 0; i < count; ++i)
      rewrites.push_back({finds[i], replacements[i], random() % 2 == 0});

    std::string inSequence = text;
    const RewriteReport expected = RewriteLinesInSequence(inSequence, rewrites, k1252);
    KeyLines before;
    ASSERT_EQ(FindConfigValues(text, keys, before), FindConfigValues(text, keys));
    {
      // Searched in parts at once (a few bytes each here), the text gives what one search does.
      const testing::ScopedPartBytes parts(1 + random() % 6);
      KeyLines inParts;
      ASSERT_EQ(FindConfigValues(text, keys, inParts), FindConfigValues(text, keys));
      ASSERT_EQ(inParts.starts, before.starts) << ::testing::PrintToString(text);
      std::string result = text;
      const RewriteReport report = RewriteLines(result, rewrites, k1252);
      ASSERT_EQ(result, inSequence) << ::testing::PrintToString(text) << " round " << round;
      ASSERT_EQ(report.found, expected.found) << ::testing::PrintToString(text);
    }
    std::string result = text;
    result.reserve(text.size() + random() % 8);  // in place when the result fits, or a copy
    const RewriteReport report = RewriteLines(result, rewrites, k1252);
    ASSERT_EQ(result, inSequence) << ::testing::PrintToString(text) << " round " << round;
    ASSERT_EQ(report.found, expected.found) << ::testing::PrintToString(text) << " round " << round;
    if (report.onePass) {
      ASSERT_EQ(report.changed, result != text);
      if (report.changed) ++onePassChanges;
    }
    // The key lines the rewrite leaves are those of the rewritten text, and read from them
    // alone the keys have the values a walk over that whole text gives.
    const KeyLines after = KeyLinesAfter(result, keys, before, rewrites, report);
    KeyLines walked;
    const auto values = FindConfigValues(result, keys, walked);
    if (after.known) {
      ASSERT_EQ(after.starts, walked.starts)
          << ::testing::PrintToString(text) << " round " << round;
      ASSERT_EQ(FindConfigValuesAt(result, keys, after), values) << ::testing::PrintToString(text);
      if (report.changed) ++keptKeyLines;
    }
    // Stopped after the look, in the pass or in the sequence's copy: the text stays as it was.
    std::string stopped = text;
    const RewriteReport look = RewriteLines(stopped, rewrites, k1252,
                                            [](const std::vector<std::size_t>&) { return false; });
    ASSERT_FALSE(look.applied);
    ASSERT_EQ(stopped, text);
    ASSERT_EQ(look.found, expected.found);
  }
  // The pass itself must carry many of the cases that change the text, not only the fallback.
  EXPECT_GT(onePassChanges, rounds / 4) << onePassChanges;
  EXPECT_GT(keptKeyLines, rounds / 4) << keptKeyLines;
}

// Letters are compared in the code page given: Ё and ё are one letter in Windows-1251, while
// Windows-1252 has two marks at those bytes.
TEST(RewriteLinesCodePage, FoldsLettersInTheCodePageGiven) {
  const LineRewrite rewrite{"game_name        = \"\xA8", "game_name        = \"x", true};
  const struct {
    int codePage;
    std::string expected;
  } cases[] = {{1251, "game_name        = \"x\"\r\n"}, {1252, "game_name        = \"\xB8\"\r\n"}};
  for (const auto& c : cases) {
    std::string onePass = "game_name        = \"\xB8\"\r\n";
    std::string inSequence = onePass;
    RewriteLines(onePass, {&rewrite, 1}, RequireCodec(c.codePage));
    RewriteLinesInSequence(inSequence, {&rewrite, 1}, RequireCodec(c.codePage));
    EXPECT_EQ(onePass, c.expected) << c.codePage;
    EXPECT_EQ(inSequence, c.expected) << c.codePage;
    EXPECT_EQ(ReplaceAll("\xB8", "\xA8", "x", RequireCodec(c.codePage)),
              c.codePage == 1251 ? "x" : "\xB8");
  }
}

TEST(StripSpacesRule, RemovesOnlySpaces) {
  EXPECT_EQ(StripSpaces(" 1 2\t3 "), "12\t3");
  EXPECT_EQ(StripSpaces("    "), "");
}

}  // namespace
}  // namespace vosk::servercfg
