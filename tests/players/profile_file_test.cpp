// The profile file: field positions and widths, the bytes never written, loads that never
// create or change a file, saves and copies that patch only their fields. The file work is the
// session's; the format's own pieces are tested on bytes at the end.
#include "players/profile_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "players/player_slots.h"
#include "session/session.h"
#include "tests/players/profile_builder.h"
#include "tests/support/file_fault.h"
#include "tests/support/game_fixture.h"

namespace vosk::players {
namespace {

using testing::BlockRange;
using testing::ExpectSameOutside;
using testing::Field;
using testing::GameFixture;
using testing::PatternBytes;
using testing::ScopedFileFault;
using testing::TextFieldRanges;

constexpr const char* kProfile = "voskplyr.sav";

// The session's slot operations on the fixture's folder, one session each, as a command-line
// run has it.
std::unique_ptr<session::Session> OpenSession(const GameFixture& game) {
  // Each call builds and opens a new session that is gone when the calling helper returns, so a
  // load after a save has to get its texts from the file, not from the session that saved them.
  auto opened = std::make_unique<session::Session>(MakeFolderInstallation(game.hostFolder()));
  opened->Open();
  return opened;
}
SlotTexts LoadPlayerSlot(const GameFixture& game, int slot) {
  return OpenSession(game)->LoadSlot(slot);
}
void SavePlayerSlot(const GameFixture& game, int slot, const SlotTexts& texts) {
  OpenSession(game)->SavePlayerSlot(slot, texts);
}
void CopySettingsBlock(const GameFixture& game, int source, int target) {
  OpenSession(game)->TransferSettings(source, target);
}

// The slot and macro numbers are part of each text, so a text that lands in the wrong field shows:
// slot 2 gets "Name2" and "s2m1" to "s2m10".
SlotTexts DistinctTexts(int slot) {
  SlotTexts texts;
  texts.name = "Name" + std::to_string(slot);
  for (int i = 1; i <= 10; ++i) {
    texts.macros[i - 1]
        .append("s")
        .append(std::to_string(slot))
        .append("m")
        .append(std::to_string(i));
  }
  return texts;
}

// The expected positions are written out as numbers, because a wrong offset in the position
// functions would shift saves and loads alike and a round trip alone would still pass.
TEST(ProfilePositions, EverySlotsFieldsLieWhereTheGameKeepsThem) {
  struct Row {
    int base, name, macro1, macro10, block;
  };
  // base is an offset from 0, the other columns are positions from 1, which is why the checks
  // below subtract 1 from them. Slots are 2064 bytes apart: slot 2 has base 12 + 2064 = 2076 and
  // its name at 2077.
  const Row rows[5] = {{12, 13, 245, 605, 644},
                       {2076, 2077, 2309, 2669, 2708},
                       {4140, 4141, 4373, 4733, 4772},
                       {6204, 6205, 6437, 6797, 6836},
                       {8268, 8269, 8501, 8861, 8900}};
  GameFixture game;
  game.Write(kProfile, PatternBytes(10400));
  for (int slot = 1; slot <= 5; ++slot) {
    SavePlayerSlot(game, slot, DistinctTexts(slot));
  }
  const std::string file = game.Read(kProfile);
  for (int slot = 1; slot <= 5; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    const Row& row = rows[slot - 1];
    EXPECT_EQ(SlotBase(slot), row.base);
    EXPECT_EQ(SettingsBlockPosition(slot), row.block);
    const SlotTexts texts = DistinctTexts(slot);
    EXPECT_EQ(file.substr(row.name - 1, 15), Field(texts.name, 15));
    EXPECT_EQ(file.substr(row.macro1 - 1, 39), Field(texts.macros[0], 39));
    EXPECT_EQ(file.substr(row.macro10 - 1, 39), Field(texts.macros[9], 39));
    for (int i = 1; i <= 10; ++i) {
      EXPECT_EQ(file.substr(row.macro1 - 1 + 40 * (i - 1), 39), Field(texts.macros[i - 1], 39));
    }
    EXPECT_EQ(LoadPlayerSlot(game, slot).macros, texts.macros);
  }
  // The block runs from the byte after macro 10 to the slot's last byte but one.
  EXPECT_EQ(SettingsBlockPosition(1), 605 + 39);
  EXPECT_EQ(SettingsBlockPosition(5) + 1432 - 1, 10331);
}

TEST(ProfileFields, WidthsFillWithNulAndKeepTheBytesAfterTheField) {
  GameFixture game;
  const std::string before = PatternBytes(4200);
  game.Write(kProfile, before);
  SlotTexts texts;
  texts.name = "abc";
  texts.macros[0] = std::string(39, 'x');  // exact width: no NUL at all
  texts.macros[1] = "";                    // 39 NUL bytes
  texts.macros[2] = "\xE9t\xE9";
  SavePlayerSlot(game, 2, texts);
  const std::string after = game.Read(kProfile);

  EXPECT_EQ(after.substr(2076, 3), "abc");
  EXPECT_EQ(after.substr(2079, 12), std::string(12, '\0'));
  EXPECT_EQ(after.substr(2091, 5), before.substr(2091, 5));  // offsets 15-19 of the slot
  EXPECT_EQ(after.substr(2308, 39), std::string(39, 'x'));
  EXPECT_EQ(after[2308 + 39], before[2308 + 39]);
  EXPECT_EQ(after.substr(2348, 39), std::string(39, '\0'));
  EXPECT_EQ(after.substr(2388, 39), Field("\xE9t\xE9", 39));
  EXPECT_EQ(after.size(), before.size());

  SlotTexts fullName;
  fullName.name = std::string(15, 'N');
  SavePlayerSlot(game, 2, fullName);
  EXPECT_EQ(game.Read(kProfile).substr(2076, 20), std::string(15, 'N') + before.substr(2091, 5));
}

TEST(ProfileFields, ReadsStopAtTheFirstNul) {
  GameFixture game;
  std::string bytes = PatternBytes(700);
  // Slot 1: a name of 15 letters running on into offsets 15-19 up to a NUL at 18.
  bytes.replace(12, 20, "ABCDEFGHIJKLMNOPQR" + std::string("\0\x41", 2));
  // Macro 1: two letters, a NUL, then other bytes; macro 2: all NUL.
  bytes.replace(244, 39, "hi" + std::string(1, '\0') + std::string(36, 'z'));
  bytes.replace(284, 39, std::string(39, '\0'));
  // Macro 3: 39 letters with no NUL, followed by the untouched 40th byte.
  bytes.replace(324, 40, std::string(39, 'q') + "!");
  game.Write(kProfile, bytes);

  SlotTexts texts = LoadPlayerSlot(game, 1);
  // The name ends at its width here, not at a NUL: P, Q and R sit in offsets 15-17 of the slot,
  // outside the field. Macro 3 likewise stops after 39 letters and leaves out the "!".
  EXPECT_EQ(texts.name, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(texts.macros[0], "hi");
  EXPECT_EQ(texts.macros[1], "");
  EXPECT_EQ(texts.macros[2], std::string(39, 'q'));

  // Writing the texts back fills each field behind its text with NUL.
  SavePlayerSlot(game, 1, texts);
  const std::string after = game.Read(kProfile);
  EXPECT_EQ(after.substr(244, 39), Field("hi", 39));
  EXPECT_EQ(after.substr(12, 20), "ABCDEFGHIJKLMNOPQR" + std::string("\0\x41", 2));
  EXPECT_EQ(after[363], '!');
}

TEST(ProfileFields, EveryHighByteRoundTrips) {
  GameFixture game;
  game.Write(kProfile, PatternBytes(10331));
  SlotTexts texts;
  std::string high;
  for (int b = 128; b <= 255; ++b) high.push_back(static_cast<char>(b));
  texts.name = high.substr(0, 15);
  // The 128 bytes are split as 15 for the name, then 39, 39 and 35 for the first three macros. At
  // i = 3 the start would be 132, past the end of high, where substr throws, so the loop stops.
  for (int i = 0; i < 10 && 15 + 39 * i < 128; ++i) texts.macros[i] = high.substr(15 + 39 * i, 39);
  SavePlayerSlot(game, 4, texts);
  const SlotTexts back = LoadPlayerSlot(game, 4);
  EXPECT_EQ(back.name, texts.name);
  EXPECT_EQ(back.macros, texts.macros);
}

TEST(ProfileFields, NeverWrittenBytesSurviveSavesAndTransfers) {
  GameFixture game;
  const std::string before = PatternBytes(10500);  // bytes past the last field too
  game.Write(kProfile, before);
  for (int round = 0; round < 3; ++round) {
    for (int slot = 1; slot <= 5; ++slot) {
      SavePlayerSlot(game, slot, DistinctTexts(slot));
      // The targets run 5, 4, 3, 2, 1, so each slot's block is written in a round, slot 3's by a
      // copy onto itself.
      CopySettingsBlock(game, slot, 6 - slot);
    }
    CopySettingsBlock(game, 3, 3);
  }
  std::vector<testing::ByteRange> written;
  for (int slot = 1; slot <= 5; ++slot) {
    for (const auto& range : TextFieldRanges(slot)) written.push_back(range);
    written.push_back(BlockRange(slot));
  }
  const std::string after = game.Read(kProfile);
  EXPECT_EQ(after.size(), before.size());
  ExpectSameOutside(before, after, written);

  // The untouched bytes are exactly those the game alone owns: 12 before slot 1 and 227 a slot
  // (offsets 15-19, 20-231, the byte after macros 1-9 and offset 2063).
  std::vector<bool> touched(10331, false);
  for (const auto& range : written) {
    // at() throws when a range reaches past offset 10330, so a field or block beyond the last
    // block's end fails the test here.
    for (std::size_t k = range.offset; k < range.offset + range.size; ++k) touched.at(k) = true;
  }
  // Each slot's written ranges are 15 + 10 * 39 + 1432 = 1837 bytes, which leaves 10331 - 5 * 1837
  // = 1146 untouched. The last slot adds 226 and not 227, as its offset 2063 lies one past this
  // vector.
  EXPECT_EQ(std::count(touched.begin(), touched.end(), false), 12 + 4 * 227 + 226);
  for (int slot = 1; slot <= 5; ++slot) {
    const int base = SlotBase(slot);
    for (int offset : {15, 19, 20, 231, 271, 311, 351, 391, 431, 471, 511, 551, 591}) {
      EXPECT_FALSE(touched[base + offset]) << "slot " << slot << " offset " << offset;
    }
    if (slot < 5) {
      EXPECT_FALSE(touched[base + 2063]);
    }
  }
}

TEST(ProfileFields, ANameInAnEmptyOrMissingFileExtendsItWithZeroBytes) {
  for (const bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "missing file" : "empty file");
    GameFixture game;
    if (!missing) game.Write(kProfile, "");
    SlotTexts texts;
    texts.name = "Kel";
    SavePlayerSlot(game, 3, texts);
    const std::string after = game.Read(kProfile);
    // An empty macro is still written as 39 NULs, so the file grows to the end of macro 10: 4733 -
    // 1 + 39 = 4771 bytes. The settings block behind it is not added.
    ASSERT_EQ(after.size(), std::size_t(MacroPosition(3, 10) - 1 + kMacroWidth));
    EXPECT_EQ(after.substr(0, 4140 + 15), std::string(4140, '\0') + Field("Kel", 15));
  }
}

TEST(ProfileFields, TextsLongerThanTheirFieldAreRefusedBeforeWriting) {
  GameFixture game;
  game.Write(kProfile, PatternBytes(3000));
  // The patch refuses an overlong text by itself with std::length_error; through the session the
  // same mistake comes back as a Refusal.
  ProfilePatch patch;
  EXPECT_THROW(patch.WriteProfileText(MacroPosition(1, 1), std::string(40, 'm'), kMacroWidth),
               std::length_error);
  SlotTexts texts;
  texts.name = std::string(16, 'n');
  EXPECT_THROW(SavePlayerSlot(game, 1, texts), Refusal);
  // With the name valid again, macro 7 is the one text that is too long. The macros before it fit,
  // so the unchanged file also shows that no part of a refused save was written.
  texts.name.clear();
  texts.macros[6] = std::string(40, 'm');
  EXPECT_THROW(SavePlayerSlot(game, 1, texts), Refusal);
  EXPECT_EQ(game.Read(kProfile), PatternBytes(3000));
}

TEST(PlayerSlots, SavingSlotTwoTouchesNoOtherSlot) {
  GameFixture game;
  const std::string before = PatternBytes(10331);
  game.Write(kProfile, before);
  SavePlayerSlot(game, 2, DistinctTexts(2));
  const std::string after = game.Read(kProfile);
  ExpectSameOutside(before, after, TextFieldRanges(2));
  EXPECT_EQ(LoadPlayerSlot(game, 2).name, "Name2");
}

TEST(PlayerSlots, LoadingAMissingOrShortFileGivesEmptyTextsAndWritesNothing) {
  GameFixture game;
  EXPECT_EQ(LoadPlayerSlot(game, 1).name, "");
  EXPECT_FALSE(game.Has(kProfile));

  // 260 bytes: slot 1's name and part of macro 1; everything else lies past the end.
  std::string bytes = PatternBytes(260);
  bytes.replace(12, 20, Field("Ann", 20));
  game.Write(kProfile, bytes);
  const SlotTexts slot1 = LoadPlayerSlot(game, 1);
  EXPECT_EQ(slot1.name, "Ann");
  // Macro 1 starts at offset 244 and the file ends at 260, so the text is the 16 bytes that exist;
  // the end of the file ends a text as a NUL does.
  EXPECT_EQ(slot1.macros[0], bytes.substr(244, 16));
  EXPECT_EQ(slot1.macros[1], "");
  const SlotTexts slot5 = LoadPlayerSlot(game, 5);
  EXPECT_EQ(slot5.name, "");
  EXPECT_EQ(game.Read(kProfile), bytes);
}

TEST(PlayerSlots, AFolderInPlaceOfTheFileIsAnErrorNotAnEmptyProfile) {
  GameFixture game;
  std::filesystem::create_directory(game.HostFile(kProfile));
  // A missing file loads as empty texts; a path that exists but can't be read as a file must throw
  // instead of looking the same.
  EXPECT_THROW(LoadPlayerSlot(game, 1), FileError);
  EXPECT_THROW(SavePlayerSlot(game, 1, {}), FileError);
}

TEST(PlayerSlots, AFailedWriteNamesTheFileAndLeavesTheBytesOutsideTheFields) {
  GameFixture game;
  const std::string host = game.HostFile(kProfile);
  const std::string before = PatternBytes(2400);  // slot 2's macros 3-10 lie past the end
  game.Write(kProfile, before);

  // Failing at once, and failing after the span had grown the file.
  for (const FileCall failing : {FileCall::kOpen, FileCall::kSync}) {
    SCOPED_TRACE(std::string("failing ") + std::string(FileCallName(failing)));
    ScopedFileFault fault([&](const FileCallInfo& call) {
      // Returning 0 lets a call through. The filter keeps to writing calls on the profile itself,
      // so other file work and the read of the result below are not disturbed.
      return call.writing && call.file == host && call.call == failing ? ENOSPC : 0;
    });
    try {
      SavePlayerSlot(game, 2, DistinctTexts(2));
      ADD_FAILURE() << "the save did not fail";
    } catch (const FileError& error) {
      EXPECT_EQ(error.path(), host);
      EXPECT_EQ(error.reason(), SystemReason(ENOSPC));
    }
    const std::string after = game.Read(kProfile);
    // The save would add 307 bytes, as slot 2's last macro ends at 2707; after a failed sync that
    // growth has to be gone again.
    EXPECT_EQ(after.size(), before.size());
    ExpectSameOutside(before, after, TextFieldRanges(2));
  }

  {
    // A save that would have created the file leaves none behind.
    GameFixture fresh;
    ScopedFileFault fault(testing::FailFirst(FileCall::kSync, EIO));
    EXPECT_THROW(SavePlayerSlot(fresh, 1, DistinctTexts(1)), FileError);
    EXPECT_FALSE(fresh.Has(kProfile));
  }

  ScopedFileFault fault(testing::FailReads(EACCES));
  EXPECT_THROW(LoadPlayerSlot(game, 1), FileError);
}

// Repeats the save with the failure moved one file call further, n = 1, 2, 3 and so on, until n is
// larger than the number of calls the save makes. No point of failure has to be listed here when
// the save's steps change.
TEST(PlayerSlots, AFailureOrAKillAtAnyCallLeavesTheSlotAllOldOrAllNew) {
  // A whole file, one the slot's span grows, and none at all.
  const std::optional<std::string> befores[] = {PatternBytes(10331), PatternBytes(2400),
                                                std::nullopt};
  for (const std::optional<std::string>& before : befores) {
    const auto prepare = [&](const GameFixture& game) {
      if (before) game.Write(kProfile, *before);
    };
    const auto current = [](const GameFixture& game) {
      return game.Has(kProfile) ? std::optional(game.Read(kProfile)) : std::nullopt;
    };
    const auto save = [](const GameFixture& game) { SavePlayerSlot(game, 2, DistinctTexts(2)); };
    GameFixture clean;
    prepare(clean);
    save(clean);
    const std::optional<std::string> after = current(clean);

    for (int n = 1;; ++n) {
      SCOPED_TRACE("file of " + std::to_string(before ? before->size() : 0) + " bytes, call " +
                   std::to_string(n));
      ASSERT_LT(n, 200) << "the save never completes";
      GameFixture failing;
      prepare(failing);
      bool done = false;
      int calls = 0;
      {
        ScopedFileFault fault(testing::FailCall(n, EIO));
        try {
          save(failing);
          done = true;
        } catch (const FileError&) {
        }
        // The count is taken while the fault is still alive, and the file is looked at after its
        // scope, so the injected error can't hit the check itself.
        calls = fault.calls();
      }
      // A save may get past a failed call and still finish, so done decides: the new bytes after a
      // normal return, the exact old ones after a FileError.
      EXPECT_EQ(current(failing), done ? after : before);

#ifndef _WIN32  // a kill at a call takes fork(); Windows has the failures alone
      GameFixture killed;
      prepare(killed);
      const bool wasKilled = testing::KilledAtCall(n, [&] { save(killed); });
      const std::optional<std::string> now = current(killed);
      // A killed save can't report how far it got, so both states are allowed, but nothing between
      // them.
      EXPECT_TRUE(now == before || now == after);
      if (!wasKilled) {
        EXPECT_EQ(now, after);
      }
      if (calls < n) {
        EXPECT_FALSE(wasKilled);
      }
#endif
      // Fewer calls than n means that the fault was never reached: the save must have completed,
      // and larger values of n would repeat this run.
      if (calls < n) {
        EXPECT_TRUE(done);
        break;
      }
    }
  }
}

TEST(SettingsTransfer, CopiesTheBlockAndNothingElse) {
  GameFixture game;
  const std::string before = PatternBytes(10331);
  game.Write(kProfile, before);
  CopySettingsBlock(game, 2, 5);
  const std::string after = game.Read(kProfile);
  EXPECT_EQ(after.substr(8899, 1432), before.substr(2707, 1432));
  ExpectSameOutside(before, after, {BlockRange(5)});

  CopySettingsBlock(game, 4, 4);
  EXPECT_EQ(game.Read(kProfile), after);

  // A target past the end grows the file as a save does.
  game.Write(kProfile, before.substr(0, 4200));
  // Slot 3's block starts at offset 4771, so 571 zero bytes fill the gap from 4200 and the file
  // ends at 4771 + 1432 = 6203.
  CopySettingsBlock(game, 1, 3);
  const std::string grown = game.Read(kProfile);
  ASSERT_EQ(grown.size(), 4771u + 1432u);
  EXPECT_EQ(grown.substr(0, 4200), before.substr(0, 4200));
  EXPECT_EQ(grown.substr(4200, 571), std::string(571, '\0'));
  EXPECT_EQ(grown.substr(4771), before.substr(643, 1432));
}

TEST(SettingsTransfer, ASourceNotWhollyInTheFileIsRefusedAndNothingChanges) {
  GameFixture game;
  try {
    CopySettingsBlock(game, 1, 2);
    ADD_FAILURE() << "a missing file was copied from";
  } catch (const Refusal& refusal) {
    EXPECT_STREQ(refusal.what(), "Player 1 has no settings to transfer");
  }
  EXPECT_FALSE(game.Has(kProfile));

  // Slot 4's block starts at offset 6835 and needs 8267 bytes of file; this one has 8266. Target
  // slot 1 lies wholly inside, so the refusal can come only from the source.
  const std::string shortFile = PatternBytes(6836 + 1431 - 1);  // slot 4's block ends 1 short
  game.Write(kProfile, shortFile);
  EXPECT_THROW(CopySettingsBlock(game, 4, 1), Refusal);
  EXPECT_EQ(game.Read(kProfile), shortFile);
}

// An installation where nothing is found: registry and ini strings come back empty, no file exists
// and ini writes fail. HostPath hands its path back unchanged, so a path built by mistake would
// reach the disk as it is.
class NoGame : public Installation {
 public:
  std::string ReadRegistryString(RegistryRoot, const std::string&,
                                 const std::string&) const override {
    return {};
  }
  std::string HostPath(const std::string& gamePath) const override { return gamePath; }
  std::string ReadIniString(const std::string&, const std::string&,
                            const std::string&) const override {
    return {};
  }
  bool WriteIniString(const std::string&, const std::string&, const std::string&,
                      const std::string&) const override {
    return false;
  }
  bool FileExists(const std::string&) const override { return false; }
  std::string DescribeLookup() const override { return "nowhere"; }
};

TEST(SettingsTransfer, NoGameFolderIsRefusedWithoutTouchingAnyFile) {
  session::Session none(std::make_unique<NoGame>());
  EXPECT_THROW(none.Open(), Refusal);
  EXPECT_FALSE(std::filesystem::exists("\\voskplyr.sav"));
}

TEST(SettingsTransfer, OnlyTheExactAnswersOneToFiveAreAPlayer) {
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(ParsePlayerNumber(std::to_string(n)), n);
  // Near misses: blanks and a sign that number parsers often skip, a leading zero, the neighbours
  // 0 and 6, and texts such as "12" and "1.0" that begin with a valid digit.
  for (const char* answer : {" 1", "1 ", "01", "0", "6", "9", "one", "", "1.0", "+2", "12"}) {
    EXPECT_EQ(ParsePlayerNumber(answer), std::nullopt) << '"' << answer << '"';
  }
}

}  // namespace
}  // namespace vosk::players
