/*
 * Checks the text form of a preset, the rule for preset names, and the folder store that keeps
 * presets. Formatting and parsing work on strings alone, first as a round trip and then on texts
 * that must be refused with the line at fault. The store runs on real files below a temporary
 * folder, and its permission and link checks run only where the host is not Windows.
 */
#include "session/presets.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "gamefolder/file_error.h"
#include "tests/support/temp_dir.h"

namespace vosk::session {
namespace {

namespace fs = std::filesystem;
using servercfg::Setting;

const Codec& Western() {
  return RequireCodec(1252);
}

// The blanks around the game name have to survive, so it is written in quotes, while the empty
// password is written bare. The second text gives the game type by its list entry, and CTF is read
// as position 5.
TEST(PresetFormat, ReadsWhatItWrites) {
  const PresetValues values = {{Setting::kTimeLimit, "45"},
                               {Setting::kGameName, " Marsh Rats "},
                               {Setting::kGameType, "3"},
                               {Setting::kGamePassword, ""}};
  const std::string bytes = FormatPreset(values, {"night games"});
  EXPECT_EQ(bytes,
            "# night games\ntime_limit = 45\ngame_name = \" Marsh Rats \"\nmp_gametype = 3\n"
            "game_password = \n");
  EXPECT_EQ(ParsePreset(bytes, Western(), "p"), values);
  // CR LF, comments, blank lines and an entry's exact name are taken too.
  EXPECT_EQ(ParsePreset("  # c\r\n\r\nmp_gametype=CTF\r\n", Western(), "p"),
            (PresetValues{{Setting::kGameType, "5"}}));
}

// The first case opens with a valid time_limit line and still throws, so a caller never gets the
// good half of a bad file.
TEST(PresetFormat, RefusesTheWholeFileNamingTheLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"time_limit = 30\ntime_limt = 30\n", "p line 2: unknown key \"time_limt\""},
      {"# ok\ntime_limit = 4x5\n", "p line 2: time_limit"},
      {"time_limit = 30\ntime_limit = 31\n", "p line 2: time_limit is given twice"},
      {"time_limit 30\n", "p line 1: not a `key = value` line"},
      {"game_name = \"open\n", "p line 1: a quoted value without its closing quote"},
      {"game_name = a\xff\n", "p line 1: not UTF-8 text"},
      {"Time_Limit = 30\n", "p line 1: unknown key"},  // keys are exact, not the reader's prefix
      {"time = 30\n", "p line 1: unknown key"},
      {"destroybuild = 2\n", "p line 1: destroybuild"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParsePreset(c.text, Western(), "p");
      ADD_FAILURE() << "accepted";
    } catch (const Refusal& refusal) {
      const std::string message = refusal.what();
      // Only the start of the message is compared, so a case can stop at the key and leave the
      // rest of the wording free.
      EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    }
  }
  // The text is one long comment line, which would parse if it were shorter; its size alone
  // refuses it.
  EXPECT_THROW(ParsePreset(std::string(kPresetMaxBytes + 1, '#'), Western(), "p"), Refusal);
}

TEST(PresetName, OnlyNamesThatStayInTheFolder) {
  for (const std::string& name : {std::string("a"), std::string("night"),
                                  std::string("N1.v2_final-3"), std::string(64, 'x')}) {
    EXPECT_TRUE(IsPresetName(name)) << name;
  }
  // 64 characters pass above and 65 fail here.
  for (const std::string& name :
       {std::string(), std::string(".hidden"), std::string("../x"), std::string("a/b"),
        std::string("-x"), std::string("a b"), std::string(65, 'x'), std::string("caf\xc3\xa9")}) {
    EXPECT_FALSE(IsPresetName(name)) << name;
  }
}

TEST(PresetStore, KeepsPrivateFilesAndRefusesALinkedFolder) {
  testing::TempDir dir;
  const PresetStore store(dir.File("data/voskedit/presets"));
  // With nothing written yet, listing gives an empty result but reading a name is refused.
  EXPECT_TRUE(store.Names().empty());
  EXPECT_THROW(store.Read("none"), Refusal);
  store.Write("b", "time_limit = 1\n");
  store.Write("a", "time_limit = 2\n");
  // The names come back sorted, not in the order of writing.
  EXPECT_EQ(store.Names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(store.Read("a"), "time_limit = 2\n");
#ifndef _WIN32
  EXPECT_EQ(fs::status(dir.File("data/voskedit/presets/a.preset")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(dir.File("data/voskedit/presets")).permissions(), fs::perms::owner_all);
#endif
  store.Remove("a");
  EXPECT_EQ(store.Names(), (std::vector<std::string>{"b"}));
  EXPECT_THROW(store.Remove("a"), Refusal);

#ifndef _WIN32
  // A store folder that is a link (planted by someone, or a mistake) is never used.
  fs::create_directories(dir.File("elsewhere"));
  fs::create_directories(dir.File("other/voskedit"));
  fs::create_directory_symlink(dir.File("elsewhere"), dir.File("other/voskedit/presets"));
  // Making the store on a link does not throw; the refusal comes with each use.
  const PresetStore linked(dir.File("other/voskedit/presets"));
  EXPECT_THROW(linked.Write("x", "time_limit = 1\n"), Refusal);
  EXPECT_THROW(linked.Names(), Refusal);
  EXPECT_TRUE(fs::is_empty(dir.File("elsewhere")));
#endif
}

}  // namespace
}  // namespace vosk::session
