// Earlier versions of vosk.cfg kept by a second name of the replaced file instead of a copy, and
// the copy where that cannot be; the record's hash over pieces equal to the hash over the whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "gamefolder/discovery.h"
#include "gamefolder/files.h"
#include "session/session.h"
#include "tests/support/game_fixture.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vosk::session {
namespace {

namespace fs = std::filesystem;
using testing::GameFixture;
using testing::TempDir;

TEST(ContentHasher, PiecesOfAnySizeGiveTheWholeHash) {
  std::string bytes;
  // The cast keeps the low 8 bits. The product alone would repeat every 256 bytes; the shifted
  // part prevents that, so byte 0 is 0 but byte 256 is 32.
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 131) ^ (i >> 3));
  // Size 0 feeds nothing at all, and 31, 32 and 33 lie on both sides of a full 32-byte piece.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{31},
                           std::size_t{32}, std::size_t{33}, std::size_t{999}}) {
    const std::string_view whole(bytes.data(), size);
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{32}, std::size_t{100}}) {
      ContentHasher hasher;
      // substr shortens the last piece to what is left: 33 bytes in pieces of 32 are fed as 32 and
      // 1.
      for (std::size_t at = 0; at < size; at += piece) hasher.Feed(whole.substr(at, piece));
      EXPECT_EQ(hasher.Finish(), ContentHash(whole)) << size << " in pieces of " << piece;
      EXPECT_EQ(hasher.size(), size);
    }
  }
  // A trailing zero byte must change the hash, which padding with zeros alone would not ensure.
  EXPECT_NE(ContentHash("a"), ContentHash(std::string("a\0", 2)));
}

#ifndef _WIN32

std::string Config(int timeLimit) {
  return "game_name        = \"Linked\"\r\ntime_limit       = " + std::to_string(timeLimit) +
         "\r\nkoth_limit       = 10\r\n";
}

// The session is declared last and so destroyed first, while the game fixture it works on still
// exists.
struct Game {
  explicit Game(std::string stateFolder) : state(std::move(stateFolder)) {
    game.Write("vosk.cfg", Config(30));
    session = std::make_unique<Session>(MakeFolderInstallation(game.hostFolder()));
    session->Open();
    session->EnableHistory(state);
  }
  // Returns void because ASSERT_EQ needs that; a failure here leaves only this method, and the
  // calling test goes on.
  void Set(int timeLimit) {
    const ServerEditResult result =
        session->SetServerValues({{servercfg::Setting::kTimeLimit, std::to_string(timeLimit)}}, {});
    ASSERT_EQ(result.status, SaveStatus::kSaved);
  }
  std::vector<HistoryEntry> Entries() const { return session->history()->List("vosk.cfg"); }
  // lstat does not follow a symbolic link, so an entry that merely pointed at the old file would
  // show an inode of its own. If the call fails, the zeroed struct gives 0.
  ino_t Inode(const std::string& path) const {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_ino;
  }

  GameFixture game;
  std::string state;
  std::unique_ptr<Session> session;
};

TEST(HistoryByLink, TheReplacedFileItselfIsKeptAndNeverWrittenAgain) {
  TempDir state;
  Game g(state.File("voskedit"));
  const std::string config = g.game.HostFile("vosk.cfg");
  const ino_t before = g.Inode(config);

  g.Set(45);
  std::vector<HistoryEntry> entries = g.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].linked);
  EXPECT_TRUE(entries[0].checked);
  EXPECT_EQ(g.Inode(entries[0].path), before);  // the earlier file itself, no copy
  EXPECT_EQ(g.game.Read("vosk.cfg"), Config(45));
  EXPECT_EQ(testing::ReadBytes(entries[0].path), Config(30));
  // Mode bits belong to the inode, not to the name, so for a linked entry this is the mode of the
  // replaced file itself: 0600.
  EXPECT_EQ(fs::status(entries[0].path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Later saves replace the file again: the kept inode is never written.
  g.Set(50);
  g.Set(55);
  entries = g.Entries();
  // Newest first: the entries hold 50, 45 and 30, while 55 is in the game file.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(testing::ReadBytes(entries[2].path), Config(30));
  EXPECT_EQ(testing::ReadBytes(entries[1].path), Config(45));
  EXPECT_EQ(testing::ReadBytes(entries[0].path), Config(50));

  // Undo puts back exact bytes and leaves the entry as it was; what it replaced is kept too.
  const std::string kept = entries[2].path;
  const ino_t keptInode = g.Inode(kept);
  g.session->PutBack(entries[2]);
  EXPECT_EQ(g.game.Read("vosk.cfg"), Config(30));
  // Were the entry's own inode put back as vosk.cfg, a later write in place would change the kept
  // version as well.
  EXPECT_NE(g.Inode(config), keptInode);
  EXPECT_EQ(testing::ReadBytes(kept), Config(30));
  entries = g.Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_TRUE(entries[0].linked);
  EXPECT_EQ(testing::ReadBytes(entries[0].path), Config(55));
}

TEST(HistoryByLink, AFileWithAnotherNameIsCopied) {
  TempDir state;
  Game g(state.File("voskedit"));
  const std::string config = g.game.HostFile("vosk.cfg");
  const std::string other = g.game.HostFile("vosk-other-name.cfg");
  // Both names now share one inode. Something could still write to it through the other name, so
  // linking it would not keep the earlier bytes fixed.
  fs::create_hard_link(config, other);

  g.Set(45);
  const std::vector<HistoryEntry> entries = g.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].linked);
  // Compared with the other name, because after the save only that one still leads to the old
  // inode.
  EXPECT_NE(g.Inode(entries[0].path), g.Inode(other));
  EXPECT_EQ(testing::ReadBytes(entries[0].path), Config(30));
  EXPECT_EQ(testing::ReadBytes(other), Config(30));
}

TEST(HistoryByLink, AStateFolderOnAnotherFileSystemGetsACopy) {
  // /dev/shm is a memory file system where there is one; the game folder is not on it.
  const fs::path shm = "/dev/shm";
  struct stat memory {
  }, game{};
  // Only shows which device game folders are on; hard links cannot cross file systems, so the two
  // devices must differ.
  GameFixture probe;
  if (::stat(shm.c_str(), &memory) != 0 || ::access(shm.c_str(), W_OK) != 0 ||
      ::stat(probe.hostFolder().c_str(), &game) != 0 || memory.st_dev == game.st_dev) {
    GTEST_SKIP() << "no second file system for the state folder";
  }
  // The process id keeps test runs at the same time apart.
  const fs::path state = shm / ("voskedit-test-" + std::to_string(::getpid()));
  fs::create_directory(state);
  ::chmod(state.c_str(), 0700);
  {
    // The inner scope ends the session before its state folder is removed.
    Game g((state / "voskedit").string());
    g.Set(45);
    g.Set(46);
    const std::vector<HistoryEntry> entries = g.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].linked);
    EXPECT_EQ(testing::ReadBytes(entries[1].path), Config(30));
    g.session->PutBack(entries[1]);
    EXPECT_EQ(g.game.Read("vosk.cfg"), Config(30));
  }
  fs::remove_all(state);
}

#endif  // _WIN32

}  // namespace
}  // namespace vosk::session
