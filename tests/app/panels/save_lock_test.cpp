// The panels' saves and the installation's lock: a save waits (the window going on) while the
// user's other editor holds it, then writes or says who holds it; no question is shown while the
// lock is held.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/panels/direct_ip_buttons.h"
#include "app/panels/individual_panel.h"
#include "app/panels/server_panel.h"
#include "gamefolder/lock_files.h"
#include "session/history.h"
#include "session/install_lock.h"
#include "session/session.h"
#include "tests/players/profile_builder.h"
#include "tests/support/game_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_dialogs.h"

namespace vosk {
namespace {

using testing::GameFixture;
using testing::ScriptedDialogs;

const std::string kConfig =
    "login_password   = \"admin\"\r\n"
    "squad_password   = \"sq\"\r\n"
    "time_limit       = 30\r\n";

// Records, for each question, whether another editor could have taken the lock meanwhile.
class ProbingDialogs : public ScriptedDialogs {
 public:
  std::function<bool()> lockFree;
  std::vector<bool> freeWhileAsked;

  int Choose(const QString& text, const QStringList& buttons) override {
    freeWhileAsked.push_back(lockFree());
    return ScriptedDialogs::Choose(text, buttons);
  }
};

class SaveLockTest : public ::testing::Test {
 protected:
  SaveLockTest() {
    game.Write("vosk.cfg", kConfig);
    game.Write("voskplyr.sav", testing::PatternBytes(10400));
    session.Open();
    session.LoadServerSettings();
    server.ShowSession();
    individual.LoadPlayerSlot(1);
    dialogs.lockFree = [this] {
      session::InstallLock probe(session::DefaultStateFolder(), game.hostFolder());
      return probe.TryTake();
    };
  }

  void TypeTime(const QString& text) {
    auto* box = picture3->findChild<QLineEdit*>(QStringLiteral("newtime"));
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
  }
  void ClickSave() {
    QTest::mouseClick(picture3->findChild<QPushButton*>(QStringLiteral("Command8")),
                      Qt::LeftButton);
  }
  std::string File() const { return game.Read("vosk.cfg"); }
  std::string Busy() const {
    return "another voskedit (process " + std::to_string(CurrentProcessId()) +
           ") is saving to this installation; try again";
  }

  GameFixture game;
  QWidget window;
  QWidget* picture2 = new QWidget(&window);
  QWidget* picture3 = new QWidget(&window);
  session::Session session{MakeFolderInstallation(game.hostFolder())};
  ProbingDialogs dialogs;
  ServerPanel server{picture3, picture2, session, dialogs};
  IndividualPanel individual{picture2, session, dialogs};
  session::InstallLock other{session::DefaultStateFolder(), game.hostFolder()};
};

TEST_F(SaveLockTest, ASaveWhileAnotherEditorHoldsTheLockSaysWhoAfterTheWait) {
  testing::ScopedEnv wait("VOSKEDIT_LOCK_WAIT_MS", "150");
  ASSERT_TRUE(other.TryTake());
  TypeTime("45");
  ClickSave();
  // The window goes on: nothing written, nothing said yet.
  EXPECT_EQ(File(), kConfig);
  EXPECT_TRUE(dialogs.messages.empty());
  QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), std::size_t{1}, 5000);
  EXPECT_EQ(dialogs.messages[0].text.toStdString(), Busy());
  EXPECT_EQ(File(), kConfig);

  // Save Changes too.
  individual.namesave_Click();
  QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), std::size_t{2}, 5000);
  EXPECT_EQ(dialogs.messages[1].text.toStdString(), Busy());

  // Direct IP and Restore Default too, with nothing of the start pages touched.
  game.Write("Startup.htm", "<html>shipped</html>");
  QPushButton directIp;
  QPushButton restore;
  QLineEdit address(QStringLiteral("10.0.0.1"));
  DirectIpButtons buttons({&directIp, &restore, &address}, session, dialogs);
  buttons.DirectIp();
  QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), std::size_t{3}, 5000);
  buttons.RestoreDefault();
  QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), std::size_t{4}, 5000);
  EXPECT_EQ(dialogs.messages[3].text.toStdString(), Busy());
  EXPECT_EQ(game.Read("Startup.htm"), "<html>shipped</html>");
  EXPECT_FALSE(game.Has("Startupbak.htm"));

  // Nothing runs later on its own; once the other is done, a save writes.
  QTest::qWait(300);
  EXPECT_EQ(File(), kConfig);
  other.Release();
  ClickSave();
  EXPECT_NE(File().find("time_limit       = 45\r\n"), std::string::npos);
  EXPECT_EQ(dialogs.messages.size(), 4u);
  EXPECT_TRUE(other.TryTake());  // let go of after the save
}

TEST_F(SaveLockTest, AWaitingSaveWritesOnceTheLockIsFree) {
  testing::ScopedEnv wait("VOSKEDIT_LOCK_WAIT_MS", "60000");
  ASSERT_TRUE(other.TryTake());
  TypeTime("45");
  ClickSave();
  EXPECT_EQ(File(), kConfig);
  QTimer::singleShot(100, [this] { other.Release(); });
  QTRY_VERIFY_WITH_TIMEOUT(File().find("time_limit       = 45\r\n") != std::string::npos, 10000);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(other.TryTake());
}

TEST_F(SaveLockTest, TheOutsideChangeQuestionIsAskedWithoutTheLock) {
  std::size_t asked = 0;
  for (const char* answer : {"Overwrite", "Cancel", "Reload"}) {
    SCOPED_TRACE(answer);
    // Another program's change, a new one each time.
    game.Write("vosk.cfg", kConfig + "max_kills        = " + std::to_string(++asked) + "\r\n");
    dialogs.choices = {answer};
    TypeTime("45");
    ClickSave();
    ASSERT_EQ(dialogs.freeWhileAsked.size(), asked);
    EXPECT_TRUE(dialogs.freeWhileAsked.back());
    EXPECT_EQ(File().find("time_limit       = 45\r\n") != std::string::npos,
              std::string(answer) == "Overwrite");
    EXPECT_TRUE(other.TryTake());  // let go of after the save
    other.Release();
    session.LoadServerSettings();
    server.ShowSession();
  }
}

TEST_F(SaveLockTest, AnEditorThatSavesDuringTheQuestionGoesFirst) {
  testing::ScopedEnv wait("VOSKEDIT_LOCK_WAIT_MS", "60000");
  game.Write("vosk.cfg", kConfig + "max_kills        = 5\r\n");
  // While the question is shown, the other editor takes the lock and saves.
  dialogs.lockFree = [this] {
    if (dialogs.freeWhileAsked.empty()) {
      EXPECT_TRUE(other.TryTake());
      game.Write("vosk.cfg", kConfig + "max_kills        = 6\r\n");
      QTimer::singleShot(100, [this] { other.Release(); });
    }
    return true;
  };
  dialogs.choices = {"Overwrite", "Overwrite"};
  TypeTime("45");
  ClickSave();
  EXPECT_EQ(File(), kConfig + "max_kills        = 6\r\n");  // not written over at once
  // Once the other is done, the save runs again and asks about what that one wrote.
  QTRY_COMPARE_WITH_TIMEOUT(dialogs.freeWhileAsked.size(), std::size_t{2}, 10000);
  EXPECT_NE(File().find("time_limit       = 45\r\n"), std::string::npos);
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace vosk
