// The start-up sequence on a real window (offscreen), with the dialogs answered by the test.
#include "app/editor.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <cerrno>

#include "app/main_window.h"
#include "app/startup.h"
#include "gamefolder/files.h"
#include "session/session.h"
#include "tests/support/demo_install.h"
#include "tests/support/game_fixture.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/text_edit.h"

namespace vosk {
namespace {

using testing::GameFixture;
using testing::ScriptedDialogs;

// Puts down the three files that start-up works with. Call it before Start(), which reads them and
// makes the backup from Startup.htm.
void WriteDemoGame(const GameFixture& game) {
  game.Write("vosk.cfg", testing::DemoConfigText());
  game.Write("voskplyr.sav", testing::DemoProfileBytes());
  game.Write("Startup.htm", testing::DemoStartPage());
}

template <typename T>
T* Control(MainWindow& window, const char* name) {
  // findChild matches the object name and the type, so a control that was renamed or turned into
  // another widget class is reported here under the name asked for.
  T* control = window.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(control, nullptr) << name;
  return control;
}

TEST(StartupNoticeText, TwelveLinesNoLineEndAfterTheLast) {
  // A line end after the last line would give a thirteenth, empty piece, and a bare "\n" between
  // two lines would not split them. The count and the last check together pin both.
  const QStringList lines = StartupNotice().split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 12);
  EXPECT_EQ(lines[2], "This is Version 3 of VOSK Editor.");
  EXPECT_EQ(lines[3],
            "Backing up your Startup.htm file before using direct IP option is recommended.");
  EXPECT_EQ(lines[4], "You'll find it in your Iron Marsh directory. Copy it to a seperate folder.");
  EXPECT_FALSE(lines.last().isEmpty());
}

TEST(Startup, LeavesTheEditorReadyOnTheTitleLayout) {
  GameFixture game;
  WriteDemoGame(game);
  ScriptedDialogs dialogs;
  Editor editor(MakeFolderInstallation(game.gameFolder()), dialogs);
  // The window exists once the editor is constructed. It is set before Start() so that the notice
  // records whether the window was showing at that moment.
  dialogs.watchedWindow = &editor.window();

  ASSERT_TRUE(editor.Start());
  ASSERT_EQ(dialogs.messages.size(), 1u) << dialogs.messages.front().text.toStdString();
  EXPECT_EQ(dialogs.messages[0].text, StartupNotice());
  EXPECT_FALSE(dialogs.messages[0].windowVisible);

  // Sizes are in twips, 1440 to the inch. At 96 dpi that is 15 to a pixel, so 2580 by 1695 is 172
  // by 113 pixels.
  EXPECT_EQ(editor.window().widthTwips(), 2580);
  EXPECT_EQ(editor.window().heightTwips(), 1695);
  EXPECT_EQ(editor.session().gameFolder(), game.gameFolder());
  EXPECT_EQ(editor.session().serverState().config.text, testing::DemoConfigText());

  // First start: the shipped page is backed up and the flag recorded.
  EXPECT_EQ(game.Read("Startupbak.htm"), testing::DemoStartPage());
  EXPECT_NE(game.Read("readin.ini").find("yes"), std::string::npos);

  // The panels show the files: the server name, and slot 1 with Player 1 selected.
  EXPECT_EQ(Control<QLineEdit>(editor.window(), "newname")->text(), "Marsh Rats");
  EXPECT_EQ(Control<QLineEdit>(editor.window(), "plyr")->text(), "Sarge");
  EXPECT_TRUE(Control<QRadioButton>(editor.window(), "Option1")->isChecked());
  EXPECT_EQ(Control<QComboBox>(editor.window(), "Combo1")->currentIndex(), 2);

  // Nothing was written but the backup and the flag.
  EXPECT_EQ(game.Read("vosk.cfg"), testing::DemoConfigText());
  // Compared byte for byte: loading the profile and filling the panels must not write it back,
  // even in an equivalent form.
  EXPECT_EQ(game.Read("voskplyr.sav"), testing::DemoProfileBytes());
}

TEST(Startup, NoGameIsToldAndEndsWithoutWritingAnything) {
  testing::TempDir dir;
  ScriptedDialogs dialogs;
  // The folder's parent exists but the folder does not, so the last check can tell whether
  // start-up created it.
  Editor editor(MakeFolderInstallation(dir.File("not-there")), dialogs);
  EXPECT_FALSE(editor.Start());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QString::fromStdString(dir.File("not-there"))))
      << dialogs.messages[0].text.toStdString();
  EXPECT_FALSE(testing::Exists(dir.File("not-there")));
}

TEST(Startup, AFailingStepIsReportedOnceAndStartUpGoesOn) {
  GameFixture game;
  WriteDemoGame(game);
  const std::string config = game.HostFile("vosk.cfg");
  // The hook returns an errno to make a file call fail, or 0 to let it through. Here reads of
  // vosk.cfg alone fail, so the other start-up steps still have their files.
  SetFileFaultForTesting([config](const FileCallInfo& call) {
    return !call.writing && call.file == config ? EACCES : 0;
  });
  ScriptedDialogs dialogs;
  Editor editor(MakeFolderInstallation(game.gameFolder()), dialogs);
  const bool started = editor.Start();
  // The hook outlives this test's objects, so it is cleared before the first ASSERT. A failing
  // ASSERT returns at once and would leave the fault on for later tests.
  SetFileFaultForTesting({});
  ASSERT_TRUE(started);
  // The read error comes first and the usual notice second; a step that reported the same failure
  // again would make three.
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QString::fromStdString(config)));
  EXPECT_EQ(dialogs.messages[1].text, StartupNotice());
  EXPECT_FALSE(editor.session().serverState().config.loaded);
  EXPECT_EQ(game.Read("vosk.cfg"), testing::DemoConfigText());
}

TEST(EditorWindow, ReloadChosenOnSaveChangesShowsTheReloadedServerSettings) {
  GameFixture game;
  WriteDemoGame(game);
  ScriptedDialogs dialogs;
  Editor editor(MakeFolderInstallation(game.gameFolder()), dialogs);
  ASSERT_TRUE(editor.Start());
  dialogs.watchedWindow = &editor.window();
  // The editor still holds "Marsh Rats" while the disk now says "Bog Rats", so the save below
  // meets a file changed since it was loaded.
  const std::string outside =
      testing::WithLine(testing::DemoConfigText(), "\"Marsh Rats\"", "\"Bog Rats\"");
  game.Write("vosk.cfg", outside);

  // Queued before the trigger, because the question is asked and answered while trigger() runs.
  dialogs.choices = {"Reload"};
  editor.window().optionsMenu()->findChild<QAction*>(QStringLiteral("msave"))->trigger();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  // The window is hidden while the question is up and has to be back once it is answered.
  EXPECT_FALSE(dialogs.questions[0].windowVisible);
  EXPECT_TRUE(editor.window().isVisible());
  EXPECT_EQ(Control<QLineEdit>(editor.window(), "newname")->text(), "Bog Rats");
  // Reload gives up the save: the outside edit stays on disk, and the profile is not written
  // either.
  EXPECT_EQ(game.Read("vosk.cfg"), outside);
  EXPECT_EQ(game.Read("voskplyr.sav"), testing::DemoProfileBytes());
}

// What a screen reader needs: every control named, every caption the buddy of its box.
TEST(EditorWindow, EveryControlHasAnAccessibleName) {
  GameFixture game;
  WriteDemoGame(game);
  ScriptedDialogs dialogs;
  Editor editor(MakeFolderInstallation(game.gameFolder()), dialogs);
  ASSERT_TRUE(editor.Start());
  const MainWindow& window = editor.window();
  int controls = 0;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    // An editable combo box has a line edit of its own as a child. It is left out here because the
    // box itself is counted and must carry the name.
    const bool control =
        qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
        (qobject_cast<QLineEdit*>(widget) && !qobject_cast<QComboBox*>(widget->parentWidget()));
    if (!control) continue;
    ++controls;
    EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
  }
  // Keeps the loop from passing for want of controls, for instance if the panels were not built by
  // the time Start() returns.
  EXPECT_GE(controls, 40);
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (label->objectName() == "Label19") continue;  // the title, no caption
    EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
  }
}

}  // namespace
}  // namespace vosk
