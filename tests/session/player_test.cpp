// The session's player slots: "Save Changes" and "Transfer Settings" write only what changes,
// and the format's pieces on bytes alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "players/player_slots.h"
#include "players/profile_file.h"
#include "session/session.h"
#include "tests/players/profile_builder.h"
#include "tests/support/game_fixture.h"
#include "tests/support/temp_dir.h"

namespace vosk::session {
namespace {

using testing::GameFixture;
using testing::PatternBytes;

const std::string kConfig =
    "time_limit       = 30\r\n"
    "login_password   = \"admin\"\r\n"
    "squad_password   = \"sq\"\r\n";

// "Save Changes" rewrites the slot's eleven fields even when none was edited: the bytes are
// the same, so the profile is not written and no history entry is kept for it.
TEST(PlayerSessionTest, SaveChangesOfUneditedFieldsWritesNoProfile) {
  namespace fs = std::filesystem;
  testing::TempDir state;
  GameFixture game;
  game.Write("vosk.cfg", kConfig);
  game.Write("voskplyr.sav", PatternBytes(10331));
  Session session(MakeFolderInstallation(game.hostFolder()));
  session.Open();
  session.EnableHistory(state.File("voskedit"));
  session.LoadServerSettings();

  players::SlotTexts texts = session.LoadSlot(2);
  texts.name = "Zed";
  ASSERT_EQ(session.SaveIndividualSettings(2, texts, {}), SaveStatus::kSaved);
  const auto kept = session.history()->List("voskplyr.sav");
  ASSERT_EQ(kept.size(), 1u);
  const std::string written = game.Read("voskplyr.sav");

  // Set back, then read as the file system keeps it (Windows keeps 100 ns steps).
  fs::last_write_time(game.HostFile("voskplyr.sav"),
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  const auto old = fs::last_write_time(game.HostFile("voskplyr.sav"));
  EXPECT_EQ(session.SaveIndividualSettings(2, session.LoadSlot(2), {}), SaveStatus::kUnchanged);
  EXPECT_EQ(session.TransferSettings(3, 3), SaveStatus::kUnchanged);
  EXPECT_EQ(game.Read("voskplyr.sav"), written);
  EXPECT_EQ(fs::last_write_time(game.HostFile("voskplyr.sav")), old);
  const auto after = session.history()->List("voskplyr.sav");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].time, kept[0].time);
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
}

// A patch changes nothing only when the file holds every byte of its span already: a file the
// span would grow, even with NUL bytes, is changed by it.
TEST(PlayerFormatTest, APatchChangesNothingOnlyOverTheSameBytes) {
  const std::string bytes = PatternBytes(10331);
  const players::ProfileHead whole{bytes, bytes.size()};
  const players::SlotTexts asRead = players::ReadSlotTexts(whole, 3);
  players::SlotTexts edited = asRead;
  edited.macros[9][0] = edited.macros[9][0] == 'x' ? 'y' : 'x';
  std::string blanked = bytes;
  for (const auto& range : testing::TextFieldRanges(3)) {
    blanked.replace(range.offset, range.size, std::string(range.size, '\0'));
  }
  const std::size_t slotEnd = players::MacroPosition(3, 10) - 1 + players::kMacroWidth;
  const players::ProfileHead blank{blanked, blanked.size()};
  const players::ProfileHead cut{blanked.substr(0, slotEnd - 1), slotEnd - 1};
  struct Case {
    const char* what;
    players::ProfileHead head;
    players::ProfilePatch patch;
    bool changesNothing;
  };
  const Case cases[] = {
      {"the slot as read", whole, players::SlotPatch(3, asRead), true},
      {"empty texts over NUL fields", blank, players::SlotPatch(3, {}), true},
      {"one macro changed", whole, players::SlotPatch(3, edited), false},
      {"a file cut short of the slot", cut, players::SlotPatch(3, {}), false},
      {"a block onto itself", whole, players::SettingsTransferPatch(whole, 4, 4), true},
      {"a block onto another", whole, players::SettingsTransferPatch(whole, 4, 5), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.patch.ChangesNothing(c.head), c.changesNothing) << c.what;
  }

  // The span keeps every byte between the fields it lays down.
  const players::ProfilePatch patch = players::SlotPatch(3, {});
  const std::string span = bytes.substr(patch.offset(), patch.size());
  const std::string applied = patch.ApplyTo(span);
  ASSERT_EQ(applied.size(), span.size());
  const std::size_t gap = players::MacroPosition(3, 1) - 1 + players::kMacroWidth - patch.offset();
  EXPECT_EQ(applied[gap], span[gap]);
  EXPECT_EQ(applied.substr(0, players::kNameWidth), std::string(players::kNameWidth, '\0'));
}

}  // namespace
}  // namespace vosk::session
