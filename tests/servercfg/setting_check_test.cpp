/*
 * Holds the rules for which values a server setting may take to account, asking two ways that must
 * agree: one returns the problem as text, the other throws it. A table pins single messages, and
 * further tests cover how characters are named and passwords hidden. The round-trip tests compare
 * the verdict with what is read back after writing, using random values from fixed seeds. The last
 * test checks that a save looks only at what it would change.
 */
#include "servercfg/setting_check.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gamefolder/file_error.h"

namespace vosk::servercfg {
namespace {

const Codec& k1252 = RequireCodec(1252);

// An empty message list stands for acceptance, so a row that expects a refusal must name at least
// one piece or it tests the opposite.
struct CheckCase {
  const char* name;
  Setting setting;
  std::string value;
  CheckMode mode;
  // Pieces the message must hold; empty when the value is accepted.
  std::vector<std::string> message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckCase; without it a row is printed as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

class CheckCases : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckCases, RefusesWithAMessageOrAccepts) {
  const CheckCase& c = GetParam();
  const std::optional<std::string> problem = SettingValueProblem(c.setting, c.value, k1252, c.mode);
  if (c.message.empty()) {
    EXPECT_EQ(problem, std::nullopt);
    EXPECT_NO_THROW(CheckSettingValue(c.setting, c.value, k1252, c.mode));
    return;
  }
  // Fatal, because the loop below dereferences the optional.
  ASSERT_TRUE(problem.has_value());
  for (const std::string& piece : c.message)
    EXPECT_NE(problem->find(piece), std::string::npos) << piece << " not in: " << *problem;
  try {
    CheckSettingValue(c.setting, c.value, k1252, c.mode);
    ADD_FAILURE() << "not refused";
  } catch (const Refusal& refusal) {
    EXPECT_EQ(refusal.what(), *problem);
  }
}

constexpr CheckMode kLine = CheckMode::kLine;
constexpr CheckMode kStrict = CheckMode::kStrict;

// Positions count from 1: in QuoteInText the quote is character 2. In LineEndInPassword a quote
// stands before the CR, yet the message must name the CR, so a line break outranks an earlier
// fault. Values are code page bytes while messages are UTF-8: E9 goes in, C3 A9 is looked for. 08
// is refused although 8 lies between 2 and 16, so the written form counts too. Names must be
// unique, as they become test names.
INSTANTIATE_TEST_SUITE_P(
    Values, CheckCases,
    ::testing::Values(
        // What the line needs, in every mode.
        CheckCase{"QuoteInText",
                  Setting::kGameName,
                  "a\"b",
                  kLine,
                  {"game_name", "\"a\"b\"", "'\"' (U+0022)", "character 2", "without"}},
        CheckCase{"EqualsAnywhere", Setting::kTimeLimit, "4=5", kLine, {"'=' (U+003D)"}},
        CheckCase{"SpaceInNumber", Setting::kMaxKills, "4 5", kLine, {"space (U+0020)"}},
        CheckCase{"SpaceInTextReadsBack", Setting::kGameName, " Marsh Fort ", kLine, {}},
        CheckCase{"LineEndInPassword",
                  Setting::kLoginPassword,
                  "x\"\rmax_kills = 1",
                  kLine,
                  {"login_password", "CR (U+000D)", "would break the line"}},
        CheckCase{"LoneLf", Setting::kRedPassword, "a\nb", kLine, {"LF (U+000A)"}},
        CheckCase{"Nul",
                  Setting::kGameName,
                  std::string("a\0b", 3),
                  kLine,
                  {"NUL (U+0000)", "\"a\\0b\""}},
        CheckCase{"CodePageLettersAreFine", Setting::kGameName, "Caf\xE9", kLine, {}},
        CheckCase{"TabReadsBack", Setting::kTimeLimit, "4\t5", kLine, {}},
        CheckCase{"LettersInNumberBoxAreTheWindowsChoice", Setting::kTimeLimit, "abc", kLine, {}},
        CheckCase{"EmptyIsFine", Setting::kBluePassword, "", kLine, {}},
        // The command line's stricter rules.
        CheckCase{"NotADigit",
                  Setting::kTimeLimit,
                  "4\xE9",
                  kStrict,
                  {"time_limit", "'\xC3\xA9' (U+00E9)", "is not a digit", "1 to 3 digits"}},
        CheckCase{"UnassignedByteNamed",
                  Setting::kKothLimit,
                  "\x81",
                  kStrict,
                  {"a control character (U+0081)", "\"\\x81\""}},
        CheckCase{"TooManyDigits", Setting::kKothLimit, "100", kStrict, {"1 to 2 digits"}},
        CheckCase{"EmptyNumber", Setting::kMaxKills, "", kStrict, {"empty"}},
        CheckCase{"NumberInBox", Setting::kMaxKills, "250", kStrict, {}},
        CheckCase{"TeamsOutOfRange",
                  Setting::kNumTeams,
                  "5",
                  kStrict,
                  {"mp_numteams", "\"5\"", "a number from 2 to 4"}},
        CheckCase{"PlayersWrittenPlainly", Setting::kMaxPlayers, "08", kStrict, {"from 2 to 16"}},
        CheckCase{"PlayersInRange", Setting::kMaxPlayers, "16", kStrict, {}},
        CheckCase{"PositionOutOfList", Setting::kReplay, "3", kStrict, {"a position from 0 to 2"}},
        CheckCase{"PositionInList", Setting::kGameType, "8", kStrict, {}},
        CheckCase{"SwitchTakesZeroOrOne", Setting::kNoWeaponRecoil, "2", kStrict, {"0 or 1"}},
        CheckCase{"TextLongerThanItsBox",
                  Setting::kGameName,
                  "Sixteen letters!",
                  kStrict,
                  {"16 characters", "at most 15"}},
        CheckCase{"ShortcutPasswordsHaveNoBox",
                  Setting::kSquadPassword,
                  "a much longer password than fifteen",
                  kStrict,
                  {}},
        CheckCase{"PasswordNeverShown",
                  Setting::kGamePassword,
                  "se=cret",
                  kStrict,
                  {"the password given (7 characters)", "'=' (U+003D)"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The character at fault is named as the files' code page reads its byte.
TEST(CheckMessages, NameTheCharacterInTheCodePageGiven) {
  // The one byte C0 is a different letter in each code page, so a message that ignored the codec
  // passed in would fail one of the rows.
  const struct {
    int codePage;
    const char* named;
    const char* shown;
  } cases[] = {
      {1252, "'\xC3\x80' (U+00C0)", "\"4\xC3\x80\""},  // À
      {1251, "'\xD0\x90' (U+0410)", "\"4\xD0\x90\""},  // А
  };
  for (const auto& c : cases) {
    const auto problem =
        SettingValueProblem(Setting::kTimeLimit, "4\xC0", RequireCodec(c.codePage), kStrict);
    ASSERT_TRUE(problem.has_value()) << c.codePage;
    EXPECT_NE(problem->find(c.named), std::string::npos) << *problem;
    EXPECT_NE(problem->find(c.shown), std::string::npos) << *problem;
  }
}

TEST(CheckMessages, NeverShowAPassword) {
  for (const ServerSetting& row : ServerSettingTable) {
    if (!IsPassword(row.kind)) continue;
    // The quote makes the value unacceptable, so there is a message to search; the letters before
    // it must not appear there.
    const auto problem = SettingValueProblem(row.id, "hunter\"2", k1252, kLine);
    ASSERT_TRUE(problem.has_value()) << row.key;
    EXPECT_EQ(problem->find("hunter"), std::string::npos) << *problem;
  }
}

// For every setting: a value is accepted exactly when it holds no CR, LF or NUL and the line
// the editor writes for it reads back as the value.
TEST(CheckRoundTrip, AcceptedExactlyWhenTheWrittenLineReadsBack) {
  // The length is given because the last of the 12 characters is NUL, which would otherwise end
  // the view.
  const std::string_view alphabet("aA1 \"=\t\r\n\xE9\x81\0", 12);
  // Every value of up to two characters, then longer ones at random.
  std::vector<std::string> values = {""};
  for (char a : alphabet) {
    values.push_back(std::string(1, a));
    for (char b : alphabet) values.push_back(std::string{a, b});
  }
  // The standard fixes what mt19937 yields for a seed; remainders are used below because the
  // library's distributions may differ between implementations.
  std::mt19937 random(3);
  for (int round = 0; round < 3000; ++round) {
    std::string value;
    const int length = 3 + static_cast<int>(random() % 4);
    for (int i = 0; i < length; ++i) value += alphabet[random() % alphabet.size()];
    values.push_back(value);
  }
  for (const std::string& value : values) {
    for (const ServerSetting& row : ServerSettingTable) {
      const bool accepted = !SettingValueProblem(row.id, value, k1252, kLine).has_value();
      // Reading back is not enough on its own: a lone LF inside quotes can read back whole and
      // must still be refused.
      const bool lineSafe = value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
      const bool readsBack = FindConfigValue(WrittenLine(row.id, value) + "\r\n", row.key) == value;
      // Equality works both ways: refusing a value that would survive fails just like accepting
      // one that would not.
      ASSERT_EQ(accepted, lineSafe && readsBack)
          << row.key << " " << ::testing::PrintToString(value);
      // Strict mode may only narrow the line rules, never accept what they refuse.
      if (!SettingValueProblem(row.id, value, k1252, kStrict)) {
        ASSERT_TRUE(accepted) << row.key;
      }
    }
  }
}

// The same through a whole save: accepted values written into a real configuration come back
// from the bytes written as the values given.
TEST(CheckRoundTrip, SavedValuesReadBackFromTheWrittenText) {
  std::string config;
  for (const ServerSetting& row : ServerSettingTable) {
    // Only the closing quote is added, so the prefix of a quoted row has to bring the opening one.
    config += std::string(row.prefix) + (IsQuoted(row.kind) ? "old\"" : "7") + "\r\n";
  }
  // The underscore also ends the hex escape; a letter from a to f in its place would be read as
  // part of it.
  const std::string_view alphabet("aA1 \"=\t\xE9_", 9);
  std::mt19937 random(9);
  for (int round = 0; round < 500; ++round) {
    ServerState state;
    ShownSettings shown = LoadServerSettingsFromText(state, config);
    std::vector<std::pair<Setting, std::string>> given;
    for (const ServerSetting& row : ServerSettingTable) {
      if (row.kind != SettingKind::kText && row.kind != SettingKind::kPassword &&
          row.kind != SettingKind::kNumber && row.kind != SettingKind::kEditedPassword) {
        continue;
      }
      std::string value;
      // At least one character, since a box left empty can be saved as its default and would not
      // read back as empty.
      const int length = 1 + static_cast<int>(random() % 5);
      for (int i = 0; i < length; ++i) value += alphabet[random() % alphabet.size()];
      // A refused value must not reach the shown settings, or the check of the whole set below
      // would throw.
      if (SettingValueProblem(row.id, value, k1252, kLine)) continue;
      shown[row.id].text = value;
      shown[row.id].edited = true;
      given.emplace_back(row.id, value);
    }
    // The order matters: check first, then put the values into the text, then adopt that text so
    // that lastReadOf answers from what was written.
    CheckShownSettings(state, shown, k1252);
    RewriteForSave(state, shown, k1252);
    AdoptWrittenText(state);
    // Compared only after all rows were written together, so a value that disturbs another row's
    // line shows up too.
    for (const auto& [setting, value] : given) {
      ASSERT_EQ(state.lastReadOf(setting), value) << TableRow(setting).key;
    }
  }
}

TEST(CheckShown, ChecksOnlyWhatTheSaveWouldChange) {
  ServerState state;
  // A stored name holding a lone LF reads back with it; saving it unchanged is fine.
  ShownSettings shown =
      LoadServerSettingsFromText(state, "game_name        = \"a\nb\"\r\ntime_limit       = 30\r\n");
  EXPECT_NO_THROW(CheckShownSettings(state, shown, k1252));

  shown[Setting::kTimeLimit].text = "4 5";
  shown[Setting::kTimeLimit].edited = true;
  EXPECT_THROW(CheckShownSettings(state, shown, k1252), Refusal);

  // Left empty, the box writes its default, which is fine.
  shown[Setting::kTimeLimit].text = "";
  EXPECT_NO_THROW(CheckShownSettings(state, shown, k1252));

  // The empty time limit passes, so this refusal comes from the password. Its edited mark is not
  // set: the changed text alone has to be enough.
  shown[Setting::kLoginPassword].text = "x\ry";
  EXPECT_THROW(CheckShownSettings(state, shown, k1252), Refusal);
}

}  // namespace
}  // namespace vosk::servercfg
