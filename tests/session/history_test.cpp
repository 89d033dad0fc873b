// The history store as an attacker, a failing disk and a kill would meet it: it follows no
// link, keeps to its own names, proves its entries before they are put back, and a failure
// after the game file was written is a warning, never an error.
#include <gtest/gtest.h>

#include <filesystem>

#include "gamefolder/discovery.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "session/session.h"
#include "tests/support/file_fault.h"
#include "tests/support/game_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#else
#include <process.h>
#endif

namespace vosk::session {
namespace {

namespace fs = std::filesystem;
using testing::GameFixture;
using testing::ReadBytes;
using testing::ScopedFileFault;
using testing::TempDir;
using testing::WriteBytes;

const std::string kConfig = "time_limit       = 30\r\n";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A game, a state folder and a session keeping history there.
struct Store {
  GameFixture game;
  TempDir state;
  std::unique_ptr<Session> session;

  Store() {
    game.Write("vosk.cfg", kConfig);
    session = std::make_unique<Session>(MakeFolderInstallation(game.hostFolder()));
    session->Open();
    session->EnableHistory(StateFolder());
  }
  std::string StateFolder() const { return state.File("voskedit"); }
  std::string HistoryFolder() const { return state.File("voskedit/history"); }
  std::string FileFolder() const {
    return state.File("voskedit/history/" + InstallationId(game.hostFolder()) + "/vosk.cfg");
  }
  // A save of time_limit = `value`, through the command line's path.
  void Save(const std::string& value) {
    session->ReadServerSettings();
    auto shown = session->Shown();
    auto& time = shown[servercfg::SettingRow("time_limit")];
    time.text = value;
    time.edited = true;
    session->SaveServerSettings(shown, {});
  }
  // The same through `set`, which holds the file in place where it can.
  void Set(const std::string& value) {
    session->SetServerValues({{servercfg::Setting::kTimeLimit, value}}, {});
  }
  std::vector<HistoryEntry> Entries() const { return session->history()->List("vosk.cfg"); }
};

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

#ifndef _WIN32
fs::perms Mode(const std::string& path) {
  return fs::symlink_status(path).permissions() & fs::perms::all;
}

TEST(HistoryStore, AnEntryThatIsALinkIsNeverPutBack) {
  Store store;
  store.Save("45");
  TempDir elsewhere;
  WriteBytes(elsewhere.File("secret"), "not the user's vosk.cfg\n");
  const HistoryEntry kept = store.Entries().at(0);
  fs::remove(kept.path);
  fs::create_symlink(elsewhere.File("secret"), kept.path);

  const std::vector<HistoryEntry> entries = store.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].isFile);
  try {
    store.session->PutBack(entries[0]);
    FAIL() << "put back";
  } catch (const Refusal& refusal) {
    EXPECT_TRUE(Contains(refusal.what(), kept.path)) << refusal.what();
  }
  EXPECT_EQ(store.game.Read("vosk.cfg"), "time_limit       = 45\r\n");
  // Read on its own does not follow the link either.
  HistoryEntry forged = entries[0];
  forged.isFile = true;
  EXPECT_THROW(store.session->history()->Read(forged), FileError);
}

// A link or a folder another user could change anywhere in the store's own path stops the save
// before the game file is touched, names the place, and changes no mode anywhere.
TEST(HistoryStore, LinksAndForeignFoldersInTheStoresPathAreRefused) {
  struct Case {
    const char* name;
    std::function<std::string(const Store&, const std::string& target)> plant;  // the named path
  };
  const Case cases[] = {
      {"history folder is a link",
       [](const Store& store, const std::string& target) {
         fs::create_directories(store.StateFolder());
         fs::permissions(store.StateFolder(), fs::perms::owner_all);
         fs::create_symlink(target, store.HistoryFolder());
         return store.HistoryFolder();
       }},
      {"per-file folder is a link",
       [](const Store& store, const std::string& target) {
         fs::create_directories(fs::path(store.FileFolder()).parent_path());
         for (fs::path p = fs::path(store.FileFolder()).parent_path(); p != store.state.path();
              p = p.parent_path()) {
           fs::permissions(p, fs::perms::owner_all);
         }
         fs::create_symlink(target, store.FileFolder());
         return store.FileFolder();
       }},
      {"state folder writable by others",
       [](const Store& store, const std::string&) {
         fs::create_directories(store.StateFolder());
         fs::permissions(store.StateFolder(), fs::perms::all);
         return store.StateFolder();
       }},
      {"state folder of another user",
       [](const Store& store, const std::string&) {
         fs::create_directories(store.StateFolder());
         fs::permissions(store.StateFolder(), fs::perms::owner_all);
         if (::geteuid() != 0 ||
             ::chown(store.StateFolder().c_str(), 4242, static_cast<gid_t>(-1)) != 0) {
           return std::string();
         }
         return store.StateFolder();
       }},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    Store store;
    TempDir target;
    fs::permissions(target.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    // Entries of the store's shape in the link's target: a save must not prune them.
    for (int i = 0; i < 25; ++i) {
      WriteBytes(target.File("202001" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) +
                             "T000000.000000Z"),
                 "theirs");
    }
    const std::vector<std::string> before = Names(target.path());
    const std::string named = item.plant(store, target.path());
    if (named.empty()) continue;  // changing a folder's owner takes root
    const fs::perms stateMode = Mode(store.state.path());
    try {
      store.Save("45");
      FAIL() << "saved";
    } catch (const Refusal& refusal) {
      EXPECT_TRUE(Contains(refusal.what(), named)) << refusal.what();
    }
    EXPECT_EQ(store.game.Read("vosk.cfg"), kConfig);
    EXPECT_EQ(Names(target.path()), before);
    EXPECT_EQ(Mode(target.path()), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    EXPECT_EQ(Mode(store.state.path()), stateMode);
    // Listing refuses it the same way.
    EXPECT_THROW(store.session->history()->List(), Refusal);
  }
}
#endif

TEST(HistoryStore, OnlyNamesOfTheStoresShapeAreEntriesInTheOrderOfTheirTime) {
  Store store;
  store.Save("45");  // makes the folders and one entry of now
  const std::string folder = store.FileFolder();
  for (const char* other :
       {"notes.txt", "2026.old", "20261222T061530.123456Z.bak", "20261322T061530.123456Z",
        "20261222T061530.123456", ".hidden", "x0261222T061530.123456Z"}) {
    WriteBytes(folder + "/" + other, "not an entry");
  }
  WriteBytes(folder + "/19990101T000000.000000Z", "oldest");
  WriteBytes(folder + "/20000101T000000.000001Z", "older");
  const std::vector<HistoryEntry> entries = store.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(store.session->history()->Read(entries[0]), kConfig);
  EXPECT_EQ(entries[1].time, "20000101T000000.000001Z");
  EXPECT_EQ(entries[2].time, "19990101T000000.000000Z");
  EXPECT_EQ(entries[2].number, 3);
  // Purging removes the entries and leaves what is not the store's.
  EXPECT_EQ(store.session->history()->Purge(), 3u);
  EXPECT_TRUE(store.Entries().empty());
  EXPECT_EQ(Names(folder).size(), 7u);
}

// An entry is put back only when it holds the size and hash its record has; one kept by an
// earlier version of the editor, with no such record, only when the caller says so.
TEST(HistoryStore, UndoChecksTheEntryAgainstItsRecord) {
  struct Case {
    const char* name;
    std::function<void(const HistoryEntry&)> spoil;
  };
  const Case cases[] = {
      {"cut short", [](const HistoryEntry& e) { WriteBytes(e.path, kConfig.substr(1)); }},
      {"same size, a byte changed",
       [](const HistoryEntry& e) {
         std::string bytes = kConfig;
         bytes[19] = '9';
         WriteBytes(e.path, bytes);
       }},
      {"emptied (a power cut before the data reached the disk)",
       [](const HistoryEntry& e) { WriteBytes(e.path, ""); }},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    Store store;
    store.Save("45");
    const HistoryEntry entry = store.Entries().at(0);
    ASSERT_TRUE(entry.checked);
    item.spoil(entry);
    try {
      store.session->PutBack(store.Entries().at(0));
      FAIL() << "put back";
    } catch (const Refusal& refusal) {
      EXPECT_TRUE(Contains(refusal.what(), entry.path)) << refusal.what();
    }
    EXPECT_EQ(store.game.Read("vosk.cfg"), "time_limit       = 45\r\n");
  }

  // An entry with the older record: listed as unchecked, put back only when accepted.
  Store store;
  store.Save("45");
  const HistoryEntry entry = store.Entries().at(0);
  WriteBytes(entry.path + ".meta", "summary=time_limit 30 -> 45\nwritten=0123456789abcdef\n");
  const HistoryEntry old = store.Entries().at(0);
  EXPECT_FALSE(old.checked);
  EXPECT_EQ(old.summary, "time_limit 30 -> 45");
  EXPECT_TRUE(store.session->ChangedSinceLastWrite(old));
  EXPECT_THROW(store.session->PutBack(old), Refusal);
  EXPECT_EQ(store.game.Read("vosk.cfg"), "time_limit       = 45\r\n");
  store.session->PutBack(old, /*acceptUnchecked=*/true);
  EXPECT_EQ(store.game.Read("vosk.cfg"), kConfig);
}

// What fails before the write stops it with the game file as it was; what fails after it (the
// record's last line, pruning) is a warning naming the place and the reason, the file written.
TEST(HistoryStore, OnlyFailuresBeforeTheWriteStopIt) {
  // Calls on the store after the game file's rename fail.
  const auto failAfterRename = [](const std::string& gameFile) {
    return [gameFile, written = false](const FileCallInfo& call) mutable {
      if (call.file == gameFile && call.call == FileCall::kRename) written = true;
      if (call.call == FileCall::kOpen && call.writing &&
          call.file.find(".meta") != std::string::npos)
        return written ? EIO : 0;
      return written && call.call == FileCall::kList ? EIO : 0;
    };
  };
  {
    Store store;
    const std::string gameFile = store.session->ConfigHostPath();
    std::vector<std::string> warnings;
    {
      ScopedFileFault fault(failAfterRename(gameFile));
      store.Save("45");
      warnings = store.session->TakeHistoryWarnings();
    }
    EXPECT_EQ(store.game.Read("vosk.cfg"), "time_limit       = 45\r\n");
    ASSERT_FALSE(warnings.empty());
    EXPECT_TRUE(Contains(warnings[0], store.FileFolder())) << warnings[0];
    EXPECT_TRUE(Contains(warnings[0], SystemReason(EIO))) << warnings[0];
    EXPECT_EQ(store.session->history()->Read(store.Entries().at(0)), kConfig);
    EXPECT_TRUE(store.session->TakeHistoryWarnings().empty());
  }
  {
    // A profile's record is written before the slot: when it cannot be, the slot is untouched.
    Store store;
    store.game.Write("voskplyr.sav", std::string(10331, 'p'));
    ScopedFileFault fault([](const FileCallInfo& call) {
      return call.writing && call.file.find(".meta") != std::string::npos ? ENOSPC : 0;
    });
    players::SlotTexts texts;
    texts.name = "Zed";
    EXPECT_THROW(store.session->SavePlayerSlot(2, texts), FileError);
    EXPECT_EQ(store.game.Read("voskplyr.sav"), std::string(10331, 'p'));
  }
  {
    // The profile's record is whole before the slot is written; after it only the pruning is
    // left, and its failure is a warning.
    Store store;
    store.game.Write("voskplyr.sav", std::string(10331, 'p'));
    const std::string profile = store.session->ProfileHostPath();
    {
      ScopedFileFault fault([profile, patched = false](const FileCallInfo& call) mutable {
        if (call.file == profile && call.call == FileCall::kSync) patched = true;
        return patched && call.call == FileCall::kList ? EIO : 0;
      });
      players::SlotTexts texts;
      texts.name = "Zed";
      store.session->SavePlayerSlot(2, texts);
    }
    EXPECT_NE(store.game.Read("voskplyr.sav"), std::string(10331, 'p'));
    const std::vector<std::string> warnings = store.session->TakeHistoryWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(Contains(warnings[0], SystemReason(EIO))) << warnings[0];
    const HistoryEntry entry = store.session->history()->List("voskplyr.sav").at(0);
    EXPECT_TRUE(entry.checked);
    EXPECT_EQ(store.session->history()->Read(entry), std::string(10331, 'p'));
    EXPECT_TRUE(HoldsWhatWasWritten(entry, store.game.Read("voskplyr.sav")));
  }
}

TEST(HistoryStore, AStateFolderThatCannotBeReadIsAnErrorNamingIt) {
  Store store;
  store.Save("45");
  ScopedFileFault fault([&](const FileCallInfo& call) {
    return call.path.starts_with(store.HistoryFolder()) ? EACCES : 0;
  });
  try {
    store.session->history()->List();
    FAIL() << "listed";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), store.StateFolder());
    EXPECT_EQ(error.reason(), SystemReason(EACCES));
  }
}

// A killed save's temporary counts toward the size limit while it is there, and the next save
// of that file removes it.
TEST(HistoryStore, LeftoverTemporariesAreCountedThenRemoved) {
  Store store;
  store.Save("45");
#ifndef _WIN32
  const std::string self = std::to_string(::getpid());
#else
  const std::string self = std::to_string(_getpid());
#endif
  // One of a writer still running (this process): it stays, but its 300 MB count.
  const std::string running =
      store.FileFolder() + "/.20261222T061530.123456Z.voskedit-tmp-" + self + "-0123456789ab";
  WriteBytes(running, "");
  fs::resize_file(running, 300ull << 20);  // sparse: costs the test no disk
  store.Save("46");
  EXPECT_TRUE(store.Entries().empty());
  fs::remove(running);
  // One of a writer long gone: the next save removes it.
  const std::string dead =
      store.FileFolder() + "/.20261222T061530.123456Z.voskedit-tmp-999999999-0123456789ab";
  WriteBytes(dead, "half a copy");
  store.Save("47");
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_EQ(store.Entries().size(), 1u);
}

TEST(HistoryStore, WithoutHomeTheHistoryAndDiscoveryRefuseNamingTheVariable) {
#ifdef _WIN32
  testing::ScopedEnv local("LOCALAPPDATA", std::nullopt);
  testing::ScopedEnv profile("USERPROFILE", std::nullopt);
  const char* variable = "LOCALAPPDATA";
#else
  testing::ScopedEnv home("HOME", std::nullopt);
  testing::ScopedEnv state("XDG_STATE_HOME", "relative/state");  // ignored, as if unset
  const char* variable = "HOME";
#endif
  EXPECT_EQ(DefaultStateFolder(), "");
  GameFixture game;
  game.Write("vosk.cfg", kConfig);
  Session session(MakeFolderInstallation(game.hostFolder()));
  session.Open();
  session.EnableHistory(DefaultStateFolder());
  session.ReadServerSettings();
  auto shown = session.Shown();
  shown[servercfg::SettingRow("time_limit")].text = "45";
  shown[servercfg::SettingRow("time_limit")].edited = true;
  for (const std::function<void()>& use : std::vector<std::function<void()>>{
           [&] { session.SaveServerSettings(shown, {}); },
           [&] { session.history()->List(); },
       }) {
    try {
      use();
      FAIL() << "no refusal";
    } catch (const Refusal& refusal) {
      EXPECT_TRUE(Contains(refusal.what(), variable)) << refusal.what();
    }
  }
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
#ifndef _WIN32
  // Discovery does not look relative to the current folder; a named game folder needs none.
  try {
    FindInstall({}, DiscoveryEnvironment{}, false);
    FAIL() << "no refusal";
  } catch (const Refusal& refusal) {
    EXPECT_TRUE(Contains(refusal.what(), "HOME")) << refusal.what();
  }
  EXPECT_EQ(FindInstall({.gameFolder = game.hostFolder()}, DiscoveryEnvironment{}, false).source,
            ChoiceSource::kGameFolderOption);
  // An absolute XDG_STATE_HOME is enough for the history.
  TempDir stateHome;
  testing::ScopedEnv absolute("XDG_STATE_HOME", stateHome.path());
  EXPECT_EQ(DefaultStateFolder(), stateHome.File("voskedit"));
#endif
}

#ifndef _WIN32
// A save killed before any call of the file layer leaves vosk.cfg old or new, the store with
// only whole, checked entries, and nothing the next save does not clean up.
TEST(HistoryStore, AKillAtAnyCallLeavesOnlyWholeEntries) {
  for (const bool set : {false, true})
    for (int n = 1;; ++n) {
      SCOPED_TRACE((set ? "set killed before call " : "save killed before call ") +
                   std::to_string(n));
      ASSERT_LT(n, 300) << "the save never completes";
      Store store;
      store.Save("45");  // the store's folders and a first entry exist
      int status = -1;
      const bool killed = testing::KilledAtCall(
          n, [&] { set ? store.Set("46") : store.Save("46"); }, &status);
      const std::string now = store.game.Read("vosk.cfg");
      EXPECT_TRUE(now == "time_limit       = 45\r\n" || now == "time_limit       = 46\r\n") << now;
      for (const HistoryEntry& entry : store.Entries()) {
        EXPECT_TRUE(entry.checked) << entry.path;
        EXPECT_NO_THROW(store.session->history()->Read(entry)) << entry.path;
      }
      if (now == "time_limit       = 46\r\n") {
        EXPECT_EQ(store.session->history()->Read(store.Entries().at(0)),
                  "time_limit       = 45\r\n");
      }
      store.Save("47");
      for (const std::string& name : Names(store.FileFolder())) {
        EXPECT_FALSE(Contains(name, std::string(kTemporaryMark))) << name;
      }
      if (!killed) {
        EXPECT_EQ(status, 0);
        break;
      }
    }
}
#endif

}  // namespace
}  // namespace vosk::session
