// The editing session: one read per load, the question about a file changed by another
// program, and the history kept before every write.
#include <gtest/gtest.h>

#include <filesystem>

#include "gamefolder/codepage.h"
#include "gamefolder/file_error.h"
#include "players/profile_file.h"
#include "session/session.h"
#include "tests/support/game_fixture.h"
#include "tests/support/temp_dir.h"

namespace vosk::session {
namespace {

using testing::GameFixture;

// CRLF line ends and the padded column before the equals sign are part of the fixture: the tests
// compare the file's bytes with this text or cut them at a fixed length.
const std::string kConfig =
    "time_limit       = 30\r\n"
    "login_password   = \"admin\"\r\n"
    "squad_password   = \"sq\"\r\n";

// History stays off here; a test that wants entries calls EnableHistory on the returned session
// before it saves.
std::unique_ptr<Session> OpenIn(const GameFixture& game) {
  auto session = std::make_unique<Session>(MakeFolderInstallation(game.hostFolder()));
  session->Open();
  return session;
}

// Works on its own copy, so the caller's settings stay as loaded. The text and the edited mark are
// separate fields and are set together, as for a value typed in the panel.
servercfg::ShownSettings WithTime(servercfg::ShownSettings shown, const std::string& time) {
  auto& value = shown[servercfg::SettingRow("time_limit")];
  value.text = time;
  value.edited = true;
  return shown;
}

// Gives a question that always returns the same answer and counts how often it is put. The counter
// is held by pointer, so it must outlive the returned function.
OutsideChangeQuestion Answer(OutsideChange answer, int* asked) {
  return [answer, asked](const std::string&) {
    ++*asked;
    return answer;
  };
}

// A folder installation on a system of another code page.
class InCodePage : public Installation {
 public:
  // Everything but the code page is forwarded to a real folder installation, so a difference in a
  // session's behaviour can come only from that number.
  InCodePage(const std::string& hostDir, int codePage)
      : folder_(MakeFolderInstallation(hostDir)), codePage_(codePage) {}
  std::string ReadRegistryString(RegistryRoot root, const std::string& key,
                                 const std::string& value) const override {
    return folder_->ReadRegistryString(root, key, value);
  }
  std::string HostPath(const std::string& gamePath) const override {
    return folder_->HostPath(gamePath);
  }
  std::string ReadIniString(const std::string& section, const std::string& key,
                            const std::string& iniPath) const override {
    return folder_->ReadIniString(section, key, iniPath);
  }
  bool WriteIniString(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& iniPath) const override {
    return folder_->WriteIniString(section, key, value, iniPath);
  }
  bool FileExists(const std::string& gamePath) const override {
    return folder_->FileExists(gamePath);
  }
  std::string DescribeLookup() const override { return folder_->DescribeLookup(); }
  int CodePage() const override { return codePage_; }

 private:
  std::unique_ptr<Installation> folder_;
  int codePage_;
};

// The files' texts are in the code page of the installation a session works on; one this
// program does not know is refused, naming it, before anything is read.
TEST(SessionTest, TakesTheInstallationsCodePage) {
  GameFixture game;
  // The letter d is written as \x64 because a plain d straight after \xF3 would be read as one
  // more hex digit of that escape.
  game.Write("vosk.cfg", "game_name        = \"\xA3\xF3\x64\x9F\"\r\n");  // Łódź in 1250
  Session session(std::make_unique<InCodePage>(game.hostFolder(), 1250));
  // Checked before Open: the constructor alone settles the code page.
  EXPECT_EQ(session.codec().codePage(), 1250);
  session.Open();
  EXPECT_EQ(session.codec().ToUtf8(session.ReadValue("game_name").value_or("")), "Łódź");
  try {
    // The refusal has to come from the constructor, as Open is never called on this session.
    Session refused(std::make_unique<InCodePage>(game.hostFolder(), 932));
    FAIL() << "no refusal";
  } catch (const Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("932"), std::string::npos) << refusal.what();
  }
  // A second session on another code page leaves the first one's rule as it was.
  Session folder(MakeFolderInstallation(game.hostFolder()));
  EXPECT_EQ(folder.codec().codePage(), 1252);
  EXPECT_EQ(session.codec().codePage(), 1250);
  // The byte A3 tells the two code pages apart: it is U+0141 in 1250 but U+00A3 in 1252. A message
  // naming U+0141 shows that the first session still uses its own table, although a 1252 session
  // was made after it.
  try {
    session.CheckServerValues({{servercfg::Setting::kTimeLimit, "\xA3"}});
    FAIL() << "no refusal";
  } catch (const Refusal& refusal) {
    EXPECT_NE(std::string(refusal.what()).find("U+0141"), std::string::npos) << refusal.what();
  }
}

TEST(SessionTest, TheQuestionAboutAnOutsideChangeHasThreeAnswers) {
  struct Case {
    OutsideChange answer;
    SaveStatus status;
    // Empty means that the bytes are not compared, as in the overwrite case.
    std::string fileAfter;
    std::string shownTime;  // what the panel shows afterwards
  };
  const std::string outside = "time_limit       = 99\r\n";
  const Case cases[] = {
      {OutsideChange::kOverwrite, SaveStatus::kSaved, "", "45"},
      {OutsideChange::kReload, SaveStatus::kReloaded, outside, "99"},
      {OutsideChange::kCancel, SaveStatus::kCancelled, outside, "45"},
  };
  for (const Case& item : cases) {
    GameFixture game;
    game.Write("vosk.cfg", kConfig);
    auto session = OpenIn(game);
    // The order matters: the settings are loaded from kConfig first and the file is replaced
    // afterwards, so the save finds other bytes than the ones the session read.
    const servercfg::ShownSettings shown = WithTime(session->LoadServerSettings(), "45");
    game.Write("vosk.cfg", outside);
    int asked = 0;
    const ServerSaveResult result = session->SaveServerSettings(shown, Answer(item.answer, &asked));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(result.status, item.status);
    if (!item.fileAfter.empty()) {
      EXPECT_EQ(game.Read("vosk.cfg"), item.fileAfter);
    }
    // Reloading gives up the edit and shows 99 from the file. Cancelling leaves 99 in the file but
    // keeps the user's 45 in the panel, so the edit is not lost.
    EXPECT_EQ(result.shown[servercfg::SettingRow("time_limit")].text, item.shownTime);
  }
}

TEST(SessionTest, NoQuestionWhenTheFileIsAsRead) {
  GameFixture game;
  game.Write("vosk.cfg", kConfig);
  auto session = OpenIn(game);
  const auto shown = WithTime(session->LoadServerSettings(), "45");
  int asked = 0;
  // Cancel is the telling answer here: if the question were put after all, the status would be
  // kCancelled and not kSaved.
  EXPECT_EQ(session->SaveServerSettings(shown, Answer(OutsideChange::kCancel, &asked)).status,
            SaveStatus::kSaved);
  EXPECT_EQ(asked, 0);
  // 22 characters are 17 for the padded name, 2 for the equals sign and its space, 2 for the new
  // value and 1 for the carriage return, so padding and line end are checked too.
  EXPECT_EQ(game.Read("vosk.cfg").substr(0, 22), "time_limit       = 45\r");
  // The values after the save come from the bytes written.
  EXPECT_EQ(session->lastRead()[servercfg::SettingRow("time_limit")], "45");
}

TEST(SessionTest, SaveChangesAsksBeforeTheProfileIsWritten) {
  GameFixture game;
  game.Write("vosk.cfg", kConfig);
  auto session = OpenIn(game);
  session->LoadServerSettings();
  game.Write("vosk.cfg", "time_limit       = 99\r\n");
  players::SlotTexts texts;
  texts.name = "Zed";
  int asked = 0;
  // The profile save also looks at vosk.cfg, which changed after the load. The fixture has no
  // voskplyr.sav, so its absence afterwards proves that cancelling came before any profile write.
  EXPECT_EQ(session->SaveIndividualSettings(1, texts, Answer(OutsideChange::kCancel, &asked)),
            SaveStatus::kCancelled);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(game.Has("voskplyr.sav"));
}

TEST(SessionTest, CommandLineReadsCreateNothing) {
  GameFixture game;
  auto session = OpenIn(game);
  // With no vosk.cfg in the folder both reads must throw, and neither may leave a new file behind.
  EXPECT_THROW(session->ReadServerSettings(), FileError);
  EXPECT_THROW(session->ReadValue("time_limit"), FileError);
  EXPECT_FALSE(game.Has("vosk.cfg"));
  // The window's load does create it, as the key reader always has.
  session->LoadServerSettings();
  // The new file holds a single comment line with its own path as the game spells it, and no
  // settings.
  EXPECT_EQ(game.Read("vosk.cfg"), "//" + game.gameFolder() + "\\vosk.cfg\r\n");
}

TEST(SessionTest, HistoryKeepsThePreviousBytesAndDropsThemWhenTheWriteFails) {
  testing::TempDir state;
  namespace fs = std::filesystem;
  // A mode that others can read, so that a parent folder narrowed to its owner would show in the
  // comparison below.
  fs::permissions(state.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
  const auto parentMode = fs::status(state.path()).permissions();
  GameFixture game;
  game.Write("vosk.cfg", kConfig);
  auto session = OpenIn(game);
  session->EnableHistory(state.File("voskedit"));
  // The question can be left empty because the file is still as it was loaded, and then nobody is
  // asked.
  session->SaveServerSettings(WithTime(session->LoadServerSettings(), "45"), {});
  // Only the history's own folders are made private; the folders above them keep their mode.
  // (POSIX modes; on Windows the user's own %LOCALAPPDATA% keeps the history private.)
  EXPECT_EQ(fs::status(state.path()).permissions(), parentMode);
#ifndef _WIN32
  // The mask leaves out the set-id and sticky bits, which a new folder may take over from its
  // parent, and compares only the read, write and execute bits.
  EXPECT_EQ(fs::status(state.File("voskedit")).permissions() & fs::perms::all,
            fs::perms::owner_all);
#endif
  auto entries = session->history()->List("vosk.cfg");
  ASSERT_EQ(entries.size(), 1u);
  // The entry holds the bytes from before the save, with 30 as the time limit, not the 45 just
  // written.
  EXPECT_EQ(session->history()->Read(entries[0]), kConfig);
  EXPECT_FALSE(session->ChangedSinceLastWrite(entries[0]));

  // A write that fails (a folder in the file's place cannot be replaced) leaves no entry.
  std::filesystem::remove(game.HostFile("vosk.cfg"));
  std::filesystem::create_directory(game.HostFile("vosk.cfg"));
  // The path no longer holds what the session last read, so the question has to be answered with
  // overwrite for the save to go on to the failure.
  EXPECT_ANY_THROW(
      session->SaveServerSettings(WithTime(session->Shown(), "50"),
                                  [](const std::string&) { return OutsideChange::kOverwrite; }));
  // The one entry left is that of the first, successful save.
  EXPECT_EQ(session->history()->List("vosk.cfg").size(), 1u);
}

TEST(SessionTest, HistoryThatCannotBeKeptStopsTheWrite) {
  testing::TempDir state;
  testing::WriteBytes(state.File("history"), "a file where the folder should be");
  GameFixture game;
  game.Write("vosk.cfg", kConfig);
  auto session = OpenIn(game);
  // Enabling the history does not fail on the blocked folder; the error comes with the first save
  // that needs an entry.
  session->EnableHistory(state.path());
  EXPECT_THROW(session->SaveServerSettings(WithTime(session->LoadServerSettings(), "45"), {}),
               FileError);
  // The entry is made before the file is written, so a failure there leaves the configuration byte
  // for byte as it was.
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
}

}  // namespace
}  // namespace vosk::session

namespace vosk::session {
namespace {

TEST(HistoryTest, OneInstallationHowEverItsFolderIsNamed) {
  testing::TempDir dir;
  // The subfolder must exist, or the path through sub/.. could not be resolved on every platform.
  std::filesystem::create_directories(dir.File("game/sub"));
  EXPECT_EQ(InstallationId(dir.File("game")), InstallationId(dir.File("game/sub/..")));
  EXPECT_EQ(InstallationId(dir.File("game")), InstallationId(dir.File("game/")));
  // A folder inside the game folder counts as another installation, so the ids cannot come from a
  // shared parent.
  EXPECT_NE(InstallationId(dir.File("game")), InstallationId(dir.File("game/sub")));
}

}  // namespace
}  // namespace vosk::session
