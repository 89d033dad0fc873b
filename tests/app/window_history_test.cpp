// The window's saves keep the earlier bytes where the command line's undo finds them.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "app/editor.h"
#include "app/main_window.h"
#include "tests/support/demo_install.h"
#include "tests/support/game_fixture.h"
#include "tests/support/run_cli.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/text_edit.h"

namespace vosk {
namespace {

using testing::GameFixture;
using testing::RunCliInGame;
using testing::ScriptedDialogs;

// Each test saves through the window, runs undo through the command line on the same game folder,
// and expects the demo bytes back. That works only if both sides use the same history, so the
// state folder is set up before the editor starts.
class WindowHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::TestStateFolder();  // the window and the command line keep history in one place
    game.Write("vosk.cfg", testing::DemoConfigText());
    game.Write("voskplyr.sav", testing::DemoProfileBytes());
    game.Write("Startup.htm", testing::DemoStartPage());
    ASSERT_TRUE(editor.Start());
  }
  // Runs before the members are destroyed, so the game folder still exists when its history is
  // purged.
  void TearDown() override { RunCliInGame(game, {"history", "--purge", "--yes"}); }

  QLineEdit* Box(const char* name) {
    return editor.window().findChild<QLineEdit*>(QString::fromLatin1(name));
  }

  GameFixture game;
  ScriptedDialogs dialogs;
  // Built before SetUp runs, when the game files are not yet written; they have to be there only
  // by Start.
  Editor editor{MakeFolderInstallation(game.hostFolder()), dialogs};
};

TEST_F(WindowHistory, AServerSaveIsTakenBackByTheCommandLinesUndo) {
  Box("newname")->setText(QStringLiteral("Bog Rats"));
  editor.window().findChild<QPushButton*>(QStringLiteral("Command8"))->click();
  // An exact match before the undo: only the quoted server name may differ from the demo file.
  ASSERT_EQ(game.Read("vosk.cfg"),
            testing::WithLine(testing::DemoConfigText(), "\"Marsh Rats\"", "\"Bog Rats\""));
  EXPECT_EQ(dialogs.messages.size(), 1u);  // the start-up notice alone: nothing to report

  const testing::CliRun undo = RunCliInGame(game, {"undo", "vosk.cfg"});
  ASSERT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(game.Read("vosk.cfg"), testing::DemoConfigText());
}

TEST_F(WindowHistory, SaveChangesIsTakenBackWholeForTheProfile) {
  editor.window().SwitchRuleA();
  Box("plyr")->setText(QStringLiteral("Rookie"));
  editor.window().optionsMenu()->findChild<QAction*>(QStringLiteral("msave"))->trigger();
  // Without a real change here, the comparison after the undo would pass even if undo did nothing.
  ASSERT_NE(game.Read("voskplyr.sav"), testing::DemoProfileBytes());

  const testing::CliRun undo = RunCliInGame(game, {"undo", "voskplyr.sav"});
  ASSERT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(game.Read("voskplyr.sav"), testing::DemoProfileBytes());
  // Neither the profile save nor its undo may touch the server settings.
  EXPECT_EQ(game.Read("vosk.cfg"), testing::DemoConfigText());
}

}  // namespace
}  // namespace vosk
