// One window per installation: a later start for the same game ends at once and the running
// editor raises its window (or asks, for --choose); a start for another game opens its own.
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include "app/editor.h"
#include "app/main_window.h"
#include "session/session.h"
#include "tests/support/demo_install.h"
#include "tests/support/game_fixture.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace vosk {
namespace {

using testing::GameFixture;
using testing::ScriptedDialogs;

std::unique_ptr<Installation> FolderOf(const GameFixture& game) {
  return MakeFolderInstallation(game.hostFolder());
}

TEST(SingleInstance, ASecondStartForTheSameFolderEndsAndRaisesTheFirst) {
#ifdef _WIN32
  // Under Wine a second editor in the same process does not reach the first one's local
  // server; what Windows itself does here is not shown by these tests.
  GTEST_SKIP() << "not shown under Wine: the hand-over between two editors of one process";
#endif
  GameFixture game;
  ScriptedDialogs firstDialogs;
  Editor first(FolderOf(game), firstDialogs);
  ASSERT_TRUE(first.Start());
  first.window().hide();  // behind other windows, or put away

  // Named otherwise (a trailing separator), still the same folder.
  ScriptedDialogs secondDialogs;
  Editor second(MakeFolderInstallation(game.hostFolder() + "/"), secondDialogs);
  EXPECT_FALSE(second.Start());
  EXPECT_TRUE(second.handedOver());
  EXPECT_TRUE(secondDialogs.messages.empty());  // not even the start-up notice
  EXPECT_FALSE(second.window().isVisible());

  EXPECT_TRUE(QTest::qWaitFor([&] { return first.window().isVisible(); }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.window().isActiveWindow(); }));
}

TEST(SingleInstance, AStartForAnotherFolderOpensItsOwnWindow) {
  GameFixture one;
  GameFixture other;
  ScriptedDialogs oneDialogs;
  ScriptedDialogs otherDialogs;
  Editor first(FolderOf(one), oneDialogs);
  Editor second(FolderOf(other), otherDialogs);
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(second.Start());
  EXPECT_TRUE(first.window().isVisible());
  EXPECT_TRUE(second.window().isVisible());
  EXPECT_EQ(second.session().gameFolder(), other.gameFolder());
  EXPECT_NE(InstanceServerName(one.hostFolder()), InstanceServerName(other.hostFolder()));
}

#ifdef Q_OS_UNIX
// The socket file of an editor that was killed: bound, never listened on, left behind.
void LeaveDeadSocket(const QString& name) {
  const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof(address.sun_path));
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(QFile::decodeName(path)));
}
#endif

TEST(SingleInstance, ASocketLeftByAKilledEditorIsTakenOver) {
#ifndef Q_OS_UNIX
  GTEST_SKIP() << "named pipes go with their process";
#else
  GameFixture game;
  LeaveDeadSocket(InstanceServerName(game.hostFolder()));

  ScriptedDialogs dialogs;
  Editor first(FolderOf(game), dialogs);
  ASSERT_TRUE(first.Start());
  EXPECT_TRUE(first.window().isVisible());
  // It listens there now: the next start for the folder hands over.
  ScriptedDialogs laterDialogs;
  Editor later(FolderOf(game), laterDialogs);
  EXPECT_FALSE(later.Start());
#endif
}

// A home with the game in two Wine prefixes, so that --choose has something to ask.
class TwoGames {
 public:
  TwoGames() {
    testing::MakeDemoInstallation(wine());
    testing::MakeDemoInstallation(steam());
  }
  DiscoveryEnvironment environment() const { return {home_.path(), "", ""}; }
  std::string wine() const { return home_.File(".wine"); }
  std::string steam() const { return home_.File(".steam/steam/steamapps/compatdata/228980/pfx"); }

 private:
  testing::TempDir home_;
};

TEST(SingleInstance, ChooseIsAskedByTheRunningEditor) {
#ifdef _WIN32
  // Under Wine a second editor in the same process does not reach the first one's local
  // server; what Windows itself does here is not shown by these tests.
  GTEST_SKIP() << "not shown under Wine: the hand-over between two editors of one process";
#endif
  TwoGames home;
  ScriptedDialogs runningDialogs;
  runningDialogs.installPicks = {0, 0, 1};  // its own start: Wine; then Wine again; then Steam
  Editor running(ExplicitOptions{}, home.environment(), runningDialogs);
  ASSERT_TRUE(running.Start());
  ASSERT_EQ(runningDialogs.installLists.size(), 1u);

  auto startWithChoose = [&] {
    ScriptedDialogs dialogs;
    Editor later(ExplicitOptions{.choose = true}, home.environment(), dialogs);
    EXPECT_FALSE(later.Start());
    EXPECT_TRUE(later.handedOver());
    EXPECT_TRUE(dialogs.installLists.empty());  // asked there, not here
    EXPECT_TRUE(dialogs.messages.empty());
  };

  // The same game picked: the running window comes back.
  running.window().hide();
  startWithChoose();
  EXPECT_TRUE(QTest::qWaitFor([&] { return runningDialogs.installLists.size() == 2; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return running.window().isVisible(); }));

  // Another game picked: it gets a window of its own, which a start for it then raises.
  startWithChoose();
  EXPECT_TRUE(QTest::qWaitFor([&] { return runningDialogs.installLists.size() == 3; }));
  ScriptedDialogs steamDialogs;
  Editor steam(ExplicitOptions{.prefix = home.steam()}, home.environment(), steamDialogs);
  EXPECT_FALSE(steam.Start());
  EXPECT_TRUE(steamDialogs.messages.empty());
}

}  // namespace
}  // namespace vosk
