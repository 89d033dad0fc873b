/*
 * Runs the config check on a well-formed text with one thing altered and compares the findings, in
 * order, with a written list of kind, line and setting. The base text is built from the settings
 * table in table order, so the line numbers in the cases depend on that order. A second test reads
 * the duplicate messages for the line whose value counts. The last one covers finding and
 * converting bare LF line ends, without the checker.
 */
#include "servercfg/config_check.h"

#include <gtest/gtest.h>

#include "servercfg/line_ends.h"

namespace vosk::servercfg {
namespace {

// Every one of the 22 lines, well formed, so that a case shows only the finding it is about.
std::string Clean() {
  std::string text;
  for (const ServerSetting& setting : ServerSettingTable) {
    // "1" passes both as a number and as a switch. The number list gets "2", an entry it has,
    // where the "no entry" case puts 7.
    std::string value = IsQuoted(setting.kind) ? "x" : "1";
    if (setting.kind == SettingKind::kNumberList) value = "2";
    // For quoted kinds the prefix already ends with the opening quote, so just the closing one is
    // added: game_name gives game_name        = "x".
    text += std::string(setting.prefix) + value + (IsQuoted(setting.kind) ? "\"" : "") + "\r\n";
  }
  return text;
}

// Changes the first occurrence in its own copy of the text. A line that isn't found throws, since
// the case would otherwise run on the unaltered text.
std::string Replace(std::string text, const std::string& line, const std::string& with) {
  const std::size_t at = text.find(line);
  if (at == std::string::npos) throw std::logic_error("no line " + line);
  return text.replace(at, line.size(), with);
}

struct Expected {
  FindingKind kind;
  std::size_t line;
  const char* key;  // nullptr: no setting
};

struct Case {
  const char* name;
  std::string text;
  std::vector<Expected> findings;
};

TEST(ConfigCheck, FindsEachFaultOnItsLine) {
  const std::string clean = Clean();
  const Case cases[] = {
      {"clean", clean, {}},
      {"bom",
       "\xEF\xBB\xBF" + clean,
       {{FindingKind::kByteOrderMark, 1, nullptr}, {FindingKind::kMissingLine, 0, "game_name"}}},
      // Line 7 ends with LF alone: the key reader joins it with line 8, whose key it loses.
      {"lone lf",
       Replace(clean, "time_limit       = 1\r\n", "time_limit       = 1\n"),
       {{FindingKind::kLoneLf, 7, nullptr},
        {FindingKind::kBadNumber, 7, "time_limit"},
        {FindingKind::kMissingLine, 0, "koth_limit"}}},
      {"not digits",
       Replace(clean, "time_limit       = 1", "time_limit       = 4x5"),
       {{FindingKind::kBadNumber, 7, "time_limit"}}},
      {"too many digits",
       Replace(clean, "koth_limit       = 1", "koth_limit       = 100"),
       {{FindingKind::kBadNumber, 8, "koth_limit"}}},
      {"no entry",
       Replace(clean, "mp_numteams      = 2", "mp_numteams      = 7"),
       {{FindingKind::kBadListValue, 12, "mp_numteams"}}},
      {"switch",
       Replace(clean, "destroybuild     = 1", "destroybuild     = 2"),
       {{FindingKind::kBadSwitch, 19, "destroybuild"}}},
      {"missing",
       Replace(clean, "replay           = 1\r\n", ""),
       {{FindingKind::kMissingLine, 0, "replay"}}},
      {"trailing blanks",
       Replace(clean, "game_name        = \"x\"", "game_name        = \"x  \""),
       {{FindingKind::kTrailingBlanks, 1, "game_name"}}},
      {"trailing blanks unquoted",
       Replace(clean, "startdelay       = 1", "startdelay       = 1  "),
       {{FindingKind::kTrailingBlanks, 10, "startdelay"}}},
      // A quoted setting: the last of its lines wins; an unquoted one: the first.
      {"duplicate quoted",
       clean + "game_name        = \"y\"\r\n",
       {{FindingKind::kDuplicateKey, 1, "game_name"},
        {FindingKind::kDuplicateKey, 23, "game_name"}}},
      {"duplicate unquoted",
       clean + "time_limit       = 99\r\n",
       {{FindingKind::kDuplicateKey, 7, "time_limit"},
        {FindingKind::kDuplicateKey, 23, "time_limit"}}},
  };
  const Codec& codec = RequireCodec(1252);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Finding> findings = CheckConfigText(c.text, codec);
    // The loop below indexes both lists with the same i, so a difference in length has to end the
    // test here.
    ASSERT_EQ(findings.size(), c.findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
      EXPECT_EQ(findings[i].kind, c.findings[i].kind) << findings[i].message;
      EXPECT_EQ(findings[i].line, c.findings[i].line) << findings[i].message;
      if (c.findings[i].key) {
        ASSERT_TRUE(findings[i].setting);
        EXPECT_STREQ(TableRow(*findings[i].setting).key, c.findings[i].key);
      } else {
        EXPECT_FALSE(findings[i].setting);
      }
    }
  }
}

TEST(ConfigCheck, DuplicateNamesTheLineTheKeyReaderUses) {
  const Codec& codec = RequireCodec(1252);
  const auto quoted = CheckConfigText(Clean() + "game_name        = \"y\"\r\n", codec);
  ASSERT_FALSE(quoted.empty());
  EXPECT_NE(quoted[0].message.find("uses line 23"), std::string::npos) << quoted[0].message;
  const auto unquoted = CheckConfigText(Clean() + "time_limit       = 99\r\n", codec);
  ASSERT_FALSE(unquoted.empty());
  EXPECT_NE(unquoted[0].message.find("uses line 7"), std::string::npos) << unquoted[0].message;
}

TEST(LineEnds, LoneLfsAreFoundAndMadeCrLfAlone) {
  const std::string text = "a\nb\r\nc\rd\n\ne";
  EXPECT_EQ(LoneLfLines(text), (std::vector<std::size_t>{1, 4, 5}));
  EXPECT_EQ(WithCrLfLineEnds(text), "a\r\nb\r\nc\rd\r\n\r\ne");
  EXPECT_TRUE(LoneLfLines(WithCrLfLineEnds(text)).empty());
  EXPECT_EQ(WithCrLfLineEnds("\n"), "\r\n");
}

}  // namespace
}  // namespace vosk::servercfg
