// The installation's lock: one holder at a time, the holder named to the one that waits, let go
// on every way out, and its folder for the user alone.
#include "session/install_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "gamefolder/file_error.h"
#include "gamefolder/lock_files.h"
#include "tests/support/file_fault.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vosk::session {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

class InstallLockTest : public ::testing::Test {
 protected:
  InstallLockTest() { fs::create_directory(Game()); }

  std::string State() const { return root.File("state/voskedit"); }
  std::string Game() const { return root.File("game"); }

  TempDir root;
};

TEST_F(InstallLockTest, ASecondTakerWaitsThenNamesTheHolderAndTakesItOnceReleased) {
  InstallLock first(State(), Game());
  ASSERT_TRUE(first.TryTake());
  EXPECT_TRUE(first.TryTake());  // held already
  EXPECT_EQ(first.path(), InstallLockPath(State(), Game()));
  EXPECT_EQ(testing::ReadBytes(first.path()),
            std::to_string(CurrentProcessId()) +
                std::string(kHostFolderSeparator == '/' ? "\n" : "\r\n"));

  {
    // Another open of the same file, as another editor's would be, the folder named otherwise.
    InstallLock second(State(), Game() + "/.");
    EXPECT_FALSE(second.TryTake());
    EXPECT_EQ(second.holder(), CurrentProcessId());
    try {
      second.Take(60);
      ADD_FAILURE() << "taken while held";
    } catch (const Refusal& refusal) {
      EXPECT_EQ(std::string(refusal.what()), "another voskedit (process " +
                                                 std::to_string(CurrentProcessId()) +
                                                 ") is saving to this installation; try again");
    }
    first.Release();
    EXPECT_FALSE(first.held());
    second.Take(60);
    EXPECT_TRUE(second.held());
    EXPECT_FALSE(first.TryTake());
  }  // the second lets go as it goes
  EXPECT_TRUE(first.TryTake());

  // Each installation has a lock of its own.
  InstallLock other(State(), root.File("other-game"));
  EXPECT_TRUE(other.TryTake());
  EXPECT_NE(other.path(), first.path());
}

TEST_F(InstallLockTest, TheWaitComesFromTheEnvironmentWhenItHoldsANumber) {
  const struct {
    std::optional<std::string> value;
    int wait;
  } cases[] = {
      {std::nullopt, kInstallLockWaitMs},
      {"250", 250},
      {"0", 0},
      {"soon", kInstallLockWaitMs},
      {"-5", kInstallLockWaitMs},
      {"10s", kInstallLockWaitMs},
  };
  for (const auto& c : cases) {
    testing::ScopedEnv env("VOSKEDIT_LOCK_WAIT_MS", c.value);
    EXPECT_EQ(InstallLockWaitMs(), c.wait) << c.value.value_or("(unset)");
  }
}

TEST_F(InstallLockTest, ALockThatCannotBeMadeNamesWhatFailed) {
  // A file where the state folder should be.
  testing::WriteBytes(root.File("state"), "");
  try {
    InstallLock lock(State(), Game());
    ADD_FAILURE() << "made below a file";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), root.File("state"));
  }
  fs::remove(root.File("state"));

  // A failing lock call is an error, not "held by another".
  InstallLock lock(State(), Game());
  {
    testing::ScopedFileFault fault(testing::FailFirst(FileCall::kLock, EIO));
    try {
      lock.TryTake();
      ADD_FAILURE() << "taken through a failing call";
    } catch (const FileError& error) {
      EXPECT_EQ(error.path(), lock.path());
      EXPECT_EQ(error.reason(), SystemReason(EIO));
    }
  }
  EXPECT_FALSE(lock.held());
  // A failure writing the holder's id lets go of the lock again.
  {
    testing::ScopedFileFault fault(testing::FailFirst(FileCall::kWrite, ENOSPC));
    EXPECT_THROW(lock.TryTake(), FileError);
  }
  EXPECT_FALSE(lock.held());
  InstallLock second(State(), Game());
  EXPECT_TRUE(second.TryTake());
}

#ifndef _WIN32

mode_t Mode(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(InstallLockTest, TheFoldersItMakesAndTheFileAreForTheUserAlone) {
  fs::create_directory(root.File("state"));
  ::chmod(root.File("state").c_str(), 0755);
  const mode_t oldMask = ::umask(0);
  InstallLock lock(State(), Game());
  ::umask(oldMask);
  EXPECT_EQ(Mode(root.File("state")), 0755u);  // there before: left as it was
  EXPECT_EQ(Mode(State()), 0700u);
  EXPECT_EQ(Mode(State() + "/locks"), 0700u);
  EXPECT_EQ(Mode(lock.path()), 0600u);
}

TEST_F(InstallLockTest, LinksInTheLocksPlaceAreRefused) {
  fs::create_directories(State());
  fs::create_directory(root.File("elsewhere"));
  testing::WriteBytes(root.File("elsewhere/mine"), "keep");

  // The locks folder as a link.
  fs::create_directory_symlink(root.File("elsewhere"), State() + "/locks");
  EXPECT_THROW(InstallLock(State(), Game()), FileError);
  fs::remove(State() + "/locks");

  // The lock file as a link to a file of the user's: not opened, not written.
  fs::create_directory(State() + "/locks");
  fs::create_symlink(root.File("elsewhere/mine"), InstallLockPath(State(), Game()));
  try {
    InstallLock lock(State(), Game());
    ADD_FAILURE() << "opened through a link";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), InstallLockPath(State(), Game()));
  }
  EXPECT_EQ(testing::ReadBytes(root.File("elsewhere/mine")), "keep");
}

TEST_F(InstallLockTest, AnotherProcessHoldsItUntilItEndsHoweverItEnds) {
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "exits");
    int ready[2];
    int finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      ::close(finish[1]);
      InstallLock lock(State(), Game());
      const char taken = lock.TryTake() ? 'y' : 'n';
      (void)!::write(ready[1], &taken, 1);
      char byte;
      (void)!::read(finish[0], &byte, 1);  // until the parent closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(finish[0]);
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');

    InstallLock lock(State(), Game());
    try {
      lock.Take(60);
      ADD_FAILURE() << "taken while the child held it";
    } catch (const Refusal& refusal) {
      EXPECT_NE(std::string(refusal.what()).find("(process " + std::to_string(child) + ")"),
                std::string::npos)
          << refusal.what();
    }
    if (killed) ::kill(child, SIGKILL);
    ::close(finish[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    lock.Take(60);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(lock.holder(), child);  // the last one seen
  }
}

#endif

}  // namespace
}  // namespace vosk::session
