// The installation's lock at the command line: a writing command waits for another editor of
// the same user and then refuses, naming it; reading commands never wait; two writers started
// together both land.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "gamefolder/lock_files.h"
#include "session/history.h"
#include "session/install_lock.h"
#include "tests/players/profile_builder.h"
#include "tests/support/run_cli.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Checks commands against an installation lock that is held, cannot be made, or is wanted by two
// processes at once. For the first case the test process takes an InstallLock itself, on the same
// state folder and game folder the commands use, and compares snapshots of both folders from
// before and after. For the last it starts two real processes with Start, passing on its own
// environment, and collects them with Wait. The fixture shortens the lock wait so that refusals
// come quickly; the test with two processes lifts that again, because there the loser has to wait
// its turn.
extern char** environ;
#endif

namespace vosk::testing {
namespace {

namespace fs = std::filesystem;

// The tests compare whole files with this text and look for lines with this exact spacing and CR
// LF, so a change of layout here has to be carried into them.
constexpr const char* kConfig =
    "login_password   = \"secret\"\r\n"
    "squad_password   = \"sq\"\r\n"
    "time_limit       = 30\r\n"
    "max_kills        = 0\r\n";

// Maps each path to its bytes, so comparing two snapshots shows a file added, removed or changed.
// Empty folders and file times do not count.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().string()] = ReadBytes(entry.path().string());
  }
  return files;
}

class InstallLockCommandsTest : public ::testing::Test {
 protected:
  InstallLockCommandsTest() {
    // Called for its effect; the path it returns is not needed here.
    TestStateFolder();
    game.Write("vosk.cfg", kConfig);
    game.Write("voskplyr.sav", PatternBytes(10331));
  }

  GameFixture game;
  // Being a member, the short wait holds for the whole of each test. A ScopedEnv made inside a
  // test takes over from it.
  ScopedEnv wait{"VOSKEDIT_LOCK_WAIT_MS", "80"};
};

#ifndef _WIN32
TEST_F(InstallLockCommandsTest, WithoutAStateFolderAWriteIsRefusedAndLeavesNoLockBehind) {
  // No HOME and no XDG_STATE_HOME: nowhere to keep the lock or the history. Nothing may land
  // in the current folder instead.
  TempDir here;
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process, so it is put back before the checks and
  // before the temporary folder goes away.
  fs::current_path(here.path());
  // The lambda keeps the two variables unset for this one run; they are restored before anything
  // else happens.
  const CliRun run = [&] {
    ScopedEnv home("HOME", std::nullopt);
    ScopedEnv state("XDG_STATE_HOME", std::nullopt);
    return RunCliInGame(game, {"set", "time_limit=41"});
  }();
  fs::current_path(before);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("HOME"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::is_empty(here.path()));
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
}
#endif

TEST_F(InstallLockCommandsTest, WritingCommandsRefuseWhileAnotherEditorHoldsTheLock) {
  // Something to undo, and a Direct-IP page to restore.
  ASSERT_EQ(RunCliInGame(game, {"set", "time_limit=40"}).status, 0);
  game.Write("Startup.htm", "<html>shipped</html>");

  session::InstallLock other(session::DefaultStateFolder(), game.hostFolder());
  ASSERT_TRUE(other.TryTake());
  // The holder is this test process, so its own process id is the one the message must name.
  const std::string holder = "another voskedit (process " + std::to_string(CurrentProcessId()) +
                             ") is saving to this installation; try again";
  // Both snapshots are taken with the lock already held, so whatever the lock itself keeps on disk
  // is part of them, and a refused command must leave that untouched too.
  const auto gameFiles = FilesIn(game.hostFolder());
  const auto stateFiles = FilesIn(TestStateFolder());

  const struct {
    std::vector<std::string> words;
    std::string input;
  } writers[] = {
      {{"set", "time_limit=45"}, ""},
      {{"password", "game"}, "newpass\n"},
      {{"player", "1", "--name", "Bob"}, ""},
      {{"player", "1", "--macro", "2=hello"}, ""},
      {{"transfer", "1", "2"}, ""},
      {{"direct-ip", "10.0.0.1"}, ""},
      {{"restore"}, ""},
      {{"undo"}, ""},
      {{"history", "--purge", "--yes"}, ""},
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.words[0]);
    const CliRun run = RunCliInGame(game, writer.words, writer.input);
    EXPECT_EQ(run.status, 1) << run.err;
    // The whole of standard error is compared, so a second message or a warning beside the refusal
    // fails the test.
    EXPECT_EQ(run.err, std::string("voskedit-cli: ") + holder + "\n");
  }
  EXPECT_EQ(FilesIn(game.hostFolder()), gameFiles);
  EXPECT_EQ(FilesIn(TestStateFolder()), stateFiles);

  // Reading never waits for a writer.
  const std::vector<std::string> readers[] = {
      {"settings"},    {"get", "time_limit"}, {"set", "--dry-run", "time_limit=45"},
      {"player", "1"}, {"history"},           {"where"},
  };
  // The lock is still held here, so a command that needed it would exit 1. A dry run of set counts
  // as reading.
  for (const auto& words : readers) {
    SCOPED_TRACE(words[0]);
    const CliRun run = RunCliInGame(game, words);
    EXPECT_EQ(run.status, 0) << run.err;
  }

  // Once the other editor is done, the write goes ahead, and lets go of the lock after it.
  other.Release();
  const CliRun run = RunCliInGame(game, {"set", "time_limit=45"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(game.Read("vosk.cfg").find("time_limit       = 45\r\n"), std::string::npos);
  // Taking the lock again succeeds only if the command let go of it.
  EXPECT_TRUE(other.TryTake());
}

TEST_F(InstallLockCommandsTest, ALockThatCannotBeMadeIsAFileError) {
  const std::string locks = session::DefaultStateFolder() + kHostFolderSeparator + "locks";
  // A plain file where the locks folder belongs makes the lock impossible to create. The parent is
  // made first, since it may not exist yet.
  fs::remove_all(locks);
  fs::create_directories(session::DefaultStateFolder());
  WriteBytes(locks, "not a folder");
  const CliRun run = RunCliInGame(game, {"set", "time_limit=45"});
  // Removed before the checks, so later tests sharing this state folder can make their locks
  // again.
  fs::remove(locks);
  // 3 marks a file error and sets it apart from the 1 given when another editor holds the lock.
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find(locks), std::string::npos) << run.err;
  EXPECT_EQ(game.Read("vosk.cfg"), kConfig);
}

#ifndef _WIN32

// Starts the built program without waiting for it and returns its process id, or -1 if it could
// not start. The argument array points into words, which need to live only until posix_spawn
// returns. Standard output is thrown away, while standard error stays with the test run so a
// failure can be read there.
pid_t Start(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(VOSKEDIT_CLI));
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int error = ::posix_spawn(&child, VOSKEDIT_CLI, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(error, 0) << VOSKEDIT_CLI;
  return error == 0 ? child : -1;
}

// Returns the exit status, or -1 if the child never started, could not be waited for or was ended
// by a signal, so comparing with 0 covers those cases too.
int Wait(pid_t child) {
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(InstallLockCommandsTest, TwoSetsStartedTogetherBothLand) {
  ScopedEnv longWait("VOSKEDIT_LOCK_WAIT_MS", std::nullopt);
  // How the two processes overlap differs from run to run, so the race is repeated.
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE(round);
    game.Write("vosk.cfg", kConfig);
    // Round 3 writes 103 and 3. Neither value equals the 30 and 0 the file is reset to, so an
    // unchanged line cannot pass.
    const std::string time = std::to_string(100 + round);
    const std::string kills = std::to_string(round);
    const pid_t first = Start({"--game-folder", game.hostFolder(), "set", "time_limit=" + time});
    // Both are started before either is waited for. If they read the same starting file without
    // the lock, the later save would wipe out the earlier one's line.
    const pid_t second = Start({"--game-folder", game.hostFolder(), "set", "max_kills=" + kills});
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(second), 0);
    const std::string after = game.Read("vosk.cfg");
    EXPECT_NE(after.find("time_limit       = " + time + "\r\n"), std::string::npos) << after;
    EXPECT_NE(after.find("max_kills        = " + kills + "\r\n"), std::string::npos) << after;
  }
}

#endif

}  // namespace
}  // namespace vosk::testing
