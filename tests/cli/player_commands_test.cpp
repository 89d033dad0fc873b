// voskedit-cli player / transfer, run in-process on a game folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "cli/cli.h"
#include "gamefolder/files.h"
#include "players/profile_file.h"
#include "session/session.h"
#include "tests/players/profile_builder.h"
#include "tests/support/game_fixture.h"
#include "tests/support/run_cli.h"

namespace vosk::players {
namespace {

using testing::BlockRange;
using testing::ExpectSameOutside;
using testing::Field;
using testing::GameFixture;
using testing::PatternBytes;
using testing::TextFieldRanges;

// Runs the command line's player and transfer commands inside the test process and checks exit
// status, both output streams and the bytes left on disk. Each test fills a game folder of its own
// with a patterned profile, and often a vosk.cfg beside it, then compares the files with the text
// it wrote. Positions and ranges come from the profile helpers, so a stray write shows up as a
// changed pattern byte. Exit status separates success (0), a refused value or missing data (1), a
// malformed command line (2) and a failed write (3).
constexpr const char* kProfile = "voskplyr.sav";
constexpr const char* kConfig =
    "//C:\\Games\\Iron Marsh\\vosk.cfg\r\n"
    "login_password   = \"secret\"\r\n"
    "squad_password   = \"sq\"\r\n"
    "time_limit       = 30\r\n";

using Outcome = testing::CliRun;

Outcome RunCli(const GameFixture& game, std::vector<std::string> words) {
  return testing::RunCliInGame(game, std::move(words));
}

// Slot 4 with a name, a macro holding é (0xE9) and the other macros empty.
std::string ProfileWithSlot4() {
  // 10331 bytes is a profile that ends exactly where slot 5's settings block ends (8899 + 1432).
  std::string bytes = PatternBytes(10331);
  // Positions count from 1 and string offsets from 0, hence the - 1 here and wherever a position
  // is used.
  bytes.replace(NamePosition(4) - 1, 20, Field("Marsh", 20));
  for (int i = 1; i <= 10; ++i) bytes.replace(MacroPosition(4, i) - 1, 39, Field("", 39));
  bytes.replace(MacroPosition(4, 2) - 1, 39, Field("caf\xE9", 39));
  return bytes;
}

TEST(PlayerCommand, ShowsTheSlotAsThePanelDoes) {
  GameFixture game;
  game.Write(kProfile, ProfileWithSlot4());
  const Outcome shown = RunCli(game, {"player", "4"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "name=Marsh\nmacro1=\nmacro2=caf\xC3\xA9\nmacro3=\nmacro4=\nmacro5=\nmacro6=\n"
            "macro7=\nmacro8=\nmacro9=\nmacro10=\n");

  // A missing file shows empty fields and stays missing.
  GameFixture empty;
  // The 15 characters are "name=" and its newline (6), "macro1=" and its newline (8), and the m of
  // macro2: enough to show that both values are empty.
  EXPECT_EQ(RunCli(empty, {"player", "1"}).out.substr(0, 15), "name=\nmacro1=\nm");
  EXPECT_FALSE(empty.Has(kProfile));
}

TEST(PlayerCommand, EditsWriteTheSlotsFieldsAndLeaveVoskCfgAsItWas) {
  GameFixture game;
  const std::string before = ProfileWithSlot4();
  game.Write(kProfile, before);
  game.Write("vosk.cfg", kConfig);

  // The name arrives as UTF-8 and is stored with one byte a character, so C3 AB becomes EB. "10="
  // has nothing after the equals sign, which sets macro 10 to an empty text.
  const Outcome edited = RunCli(
      game, {"player", "4", "--name", "Zo\xC3\xAB", "--macro", "3=go left", "--macro", "10="});
  EXPECT_EQ(edited.status, 0) << edited.err;
  const std::string after = game.Read(kProfile);
  EXPECT_EQ(after.substr(NamePosition(4) - 1, 15), Field("Zo\xEB", 15));
  EXPECT_EQ(after.substr(MacroPosition(4, 2) - 1, 39), Field("caf\xE9", 39));  // as loaded
  EXPECT_EQ(after.substr(MacroPosition(4, 3) - 1, 39), Field("go left", 39));
  EXPECT_EQ(after.substr(MacroPosition(4, 10) - 1, 39), Field("", 39));
  // Macros the command did not name lie in the slot's text ranges, which this comparison skips;
  // macro 2 is therefore checked on its own above.
  ExpectSameOutside(before, after, TextFieldRanges(4));
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
}

TEST(PlayerCommand, BadCommandLinesChangeNothing) {
  struct Case {
    std::vector<std::string> words;
    int status;
  };
  // Status 2 goes to a wrong form or number, including " 1" and "01", which a lenient number
  // parser would take as 1. Status 1 goes to a well-formed command whose text is too long for its
  // field: 16 characters for a name, 40 for a macro.
  const std::vector<Case> cases = {
      {{"player", "6"}, 2},
      {{"player", "0", "--name", "x"}, 2},
      {{"player", " 1"}, 2},
      {{"player", "01"}, 2},
      {{"player"}, 2},
      {{"player", "1", "--name", std::string(16, 'n')}, 1},
      {{"player", "1", "--macro", "1=" + std::string(40, 'm')}, 1},
      {{"player", "1", "--macro", "11=x"}, 2},
      {{"player", "1", "--macro", "01=x"}, 2},
      {{"player", "1", "--macro", "x"}, 2},
      {{"player", "1", "--name"}, 2},
      {{"player", "1", "--color", "red"}, 2},
      {{"transfer", "1"}, 2},
      {{"transfer", "1", "6"}, 2},
      {{"transfer", "one", "2"}, 2},
      {{"transfer", "2", ""}, 2},
  };
  GameFixture game;
  const std::string before = PatternBytes(10331);
  game.Write(kProfile, before);
  game.Write("vosk.cfg", kConfig);
  for (const Case& c : cases) {
    std::string line;
    // Brackets keep an empty word or a leading space visible in a failure, as in [transfer][2][].
    for (const auto& word : c.words) line += "[" + word + "]";
    SCOPED_TRACE(line);
    const Outcome outcome = RunCli(game, c.words);
    EXPECT_EQ(outcome.status, c.status);
    // Only cases whose message mentions "Player" are held to the exact text; the others are
    // checked by status and empty output.
    if (outcome.err.find("Player") != std::string::npos) {
      EXPECT_EQ(outcome.err, "voskedit-cli: Invalid Player Number\nTry 'voskedit-cli --help'.\n");
    }
    EXPECT_EQ(outcome.out, "");
  }
  // All cases share one folder, so a single comparison at the end catches a write by any of them,
  // though not which one.
  EXPECT_EQ(game.Read(kProfile), before);
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
}

TEST(TransferCommand, CopiesTheSettingsBlock) {
  GameFixture game;
  const std::string before = PatternBytes(10331);
  game.Write(kProfile, before);
  const Outcome copied = RunCli(game, {"transfer", "2", "5"});
  EXPECT_EQ(copied.status, 0) << copied.err;
  const std::string after = game.Read(kProfile);
  // Blocks lie 2064 bytes apart: slot 2's starts at offset 2707, and slot 5's at 2707 + 3 * 2064 =
  // 8899.
  EXPECT_EQ(after.substr(8899, 1432), before.substr(2707, 1432));
  ExpectSameOutside(before, after, {BlockRange(5)});

  // Cut to 3000 bytes, the file ends before slot 3's block, which would start at 2707 + 2064 =
  // 4771.
  game.Write(kProfile, before.substr(0, 3000));
  const Outcome refused = RunCli(game, {"transfer", "3", "1"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "voskedit-cli: Player 3 has no settings to transfer\n");
}

TEST(PlayerCommand, AFileThatCannotBeWrittenExitsWithThree) {
  GameFixture game;
  game.Write(kProfile, PatternBytes(10331));
  game.Write("vosk.cfg", kConfig);
  const std::string host = game.HostFile(kProfile);
  // The hook fails only writes to the profile; 0 lets every other file call through. It holds host
  // by reference, so it must be cleared before this test returns, and both commands run before
  // that.
  SetFileFaultForTesting(
      [&](const FileCallInfo& call) { return call.writing && call.file == host ? ENOSPC : 0; });
  const Outcome failed = RunCli(game, {"player", "2", "--name", "x"});
  const Outcome failedCopy = RunCli(game, {"transfer", "1", "2"});
  SetFileFaultForTesting({});
  EXPECT_EQ(failed.status, 3);
  EXPECT_NE(failed.err.find(host), std::string::npos) << failed.err;
  EXPECT_EQ(failedCopy.status, 3);
  EXPECT_EQ(game.Read(kProfile), PatternBytes(10331));
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
}

// The history of the profile, as this test program's runs keep it.
std::vector<session::HistoryEntry> ProfileHistory(const GameFixture& game) {
  // The commands run in this same process, so the default state folder asked for here is the one
  // they keep their history in.
  session::Session session(MakeFolderInstallation(game.hostFolder()));
  session.Open();
  session.EnableHistory(session::DefaultStateFolder());
  return session.history()->List("voskplyr.sav");
}

// The history entries' times, newest first.
std::vector<std::string> KeptTimes(const GameFixture& game) {
  std::vector<std::string> times;
  for (const session::HistoryEntry& entry : ProfileHistory(game)) times.push_back(entry.time);
  return times;
}

// An edit or a transfer that changes no byte writes nothing: the file keeps its time and the
// history keeps no entry that would push out a real earlier version.
TEST(PlayerCommand, ChangingNothingWritesNothing) {
  namespace fs = std::filesystem;
  GameFixture game;
  game.Write(kProfile, PatternBytes(10331));
  // These two commands bring the file to the state that the runs below ask for again. They must
  // succeed, or those runs would make real changes.
  ASSERT_EQ(RunCli(game, {"player", "1", "--name", "Bob", "--macro", "3=go"}).status, 0);
  ASSERT_EQ(RunCli(game, {"transfer", "1", "2"}).status, 0);
  const std::string written = game.Read(kProfile);
  const std::vector<std::string> kept = KeptTimes(game);
  // With no entry kept, the comparison of times below would hold even if history were never
  // recorded.
  ASSERT_FALSE(kept.empty());

  // Set an hour back, then read as the file system keeps it (Windows keeps 100 ns steps).
  fs::last_write_time(game.HostFile(kProfile),
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  // A rewrite would stamp the present time, an hour away from this one, so it shows even where
  // file times are coarse.
  const auto old = fs::last_write_time(game.HostFile(kProfile));
  // Each run repeats what the profile already holds: slot 1 has the name and macro, slot 2 has
  // slot 1's block, and slot 4 is copied onto itself.
  const std::vector<std::vector<std::string>> runs = {
      {"player", "1", "--name", "Bob"},
      {"player", "1", "--macro", "3=go"},
      {"transfer", "1", "2"},
      {"transfer", "4", "4"},
  };
  for (const auto& words : runs) {
    std::string line;
    for (const auto& word : words) line += "[" + word + "]";
    SCOPED_TRACE(line);
    const Outcome run = RunCli(game, words);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(game.Read(kProfile), written);
    EXPECT_EQ(fs::last_write_time(game.HostFile(kProfile)), old);
    EXPECT_EQ(KeptTimes(game), kept);
  }
}

}  // namespace
}  // namespace vosk::players
