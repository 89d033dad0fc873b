// The individual settings panel in the real window after start-up: "Player 4" chosen, the name
// and a macro typed, Options -> "Save Changes".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/editor.h"
#include "app/main_window.h"
#include "players/profile_file.h"
#include "tests/players/profile_builder.h"
#include "tests/support/demo_install.h"
#include "tests/support/game_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace vosk {
namespace {

using players::MacroPosition;
using players::NamePosition;
using players::SlotTexts;

using testing::Field;
using testing::GameFixture;
using testing::ScriptedDialogs;

// Works the panel with real mouse and key events, then compares both game files byte for byte. The
// expected profile is built apart from the editor's own save code, from the demo bytes, so a write
// outside slot 4 fails the test as surely as a wrong value within it.
TEST(PlayerWindowTest, Player4EditedAndSavedFromTheOptionsMenuWritesExactlyItsFields) {
  GameFixture game;
  game.Write("vosk.cfg", testing::DemoConfigText());
  game.Write("voskplyr.sav", testing::DemoProfileBytes());
  ScriptedDialogs dialogs;
  Editor editor(MakeFolderInstallation(game.gameFolder()), dialogs);
  ASSERT_TRUE(editor.Start());
  MainWindow& window = editor.window();
  window.SwitchRuleA();  // the individual settings layout

  auto* option4 = window.findChild<QRadioButton*>(QStringLiteral("Option4"));
  auto* plyr = window.findChild<QLineEdit*>(QStringLiteral("plyr"));
  auto* mac3 = window.findChild<QLineEdit*>(QStringLiteral("mac3"));
  ASSERT_TRUE(option4 && plyr && mac3);
  QTest::mouseClick(option4, Qt::LeftButton);
  ASSERT_TRUE(option4->isChecked());
  // Choosing the slot has to load its stored name into the box before anything is typed; otherwise
  // the save below would write another slot's texts into slot 4.
  EXPECT_EQ(plyr->text(), "Rook");

  // With the old text selected, the first key replaces it; without this the keys would be added to
  // "Rook".
  plyr->selectAll();
  QTest::keyClicks(plyr, QStringLiteral("Rookie"));
  mac3->selectAll();
  QTest::keyClicks(mac3, QString(45, QLatin1Char('x')));  // typing stops at 39
  QAction* save = window.optionsMenu()->findChild<QAction*>(QStringLiteral("msave"));
  ASSERT_NE(save, nullptr);
  save->trigger();
  EXPECT_EQ(dialogs.messages.size(), 1u);  // the start-up notice alone

  // Every field of slot 4 rewritten from what it shows (text and NUL fill), nothing else.
  const SlotTexts demo = [] {
    SlotTexts texts;
    const std::string bytes = testing::DemoProfileBytes();
    // NamePosition and MacroPosition count bytes from 1 while substr counts from 0, hence the - 1
    // at each use.
    texts.name = CutAtNul(bytes.substr(NamePosition(4) - 1, 15));
    for (int i = 1; i <= 10; ++i) {
      texts.macros[i - 1] = CutAtNul(bytes.substr(MacroPosition(4, i) - 1, 39));
    }
    return texts;
  }();
  // Starting from the complete demo file keeps the other slots and the bytes between fields in the
  // comparison.
  std::string expected = testing::DemoProfileBytes();
  expected.replace(NamePosition(4) - 1, 15, Field("Rookie", 15));
  for (int i = 1; i <= 10; ++i) {
    // Macro 3 is the box that was typed into: 45 keys were sent and 39 characters remain, which
    // fills the field with no NUL after it. The other nine keep their demo text.
    const std::string text = i == 3 ? std::string(39, 'x') : demo.macros[i - 1];
    expected.replace(MacroPosition(4, i) - 1, 39, Field(text, 39));
  }
  EXPECT_EQ(game.Read("voskplyr.sav"), expected);
  EXPECT_EQ(game.Read("vosk.cfg"), testing::DemoConfigText());
}

// Starts the editor on the demo files and waits for an active window, since these tests depend on
// keyboard focus. A failed ASSERT in SetUp keeps the test body from running.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.Write("vosk.cfg", testing::DemoConfigText());
    game.Write("voskplyr.sav", testing::DemoProfileBytes());
    ASSERT_TRUE(editor.Start());
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  }
  MainWindow& window() { return editor.window(); }
  // The default type suits callers that only need a widget to focus; the result is null if no
  // child has both that name and type.
  template <typename T = QWidget>
  T* Find(const char* name) {
    return window().findChild<T*>(QString::fromLatin1(name));
  }

  GameFixture game;
  ScriptedDialogs dialogs;
  // Declared last because it is built from game and dialogs; it is also destroyed first, while
  // both still exist.
  Editor editor{MakeFolderInstallation(game.gameFolder()), dialogs};
};

TEST_F(KeyboardTest, CtrlSSavesWhatTheLayoutShowsAndCaptionsStay) {
  // The server layout: Save.
  window().SwitchRuleB();
  auto* name = Find<QLineEdit>("newname");
  ASSERT_NE(name, nullptr);
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, QStringLiteral("Keyed Server"));
  // The key goes to the focused text box, not to the window, so the shortcut must also work while
  // the user is typing.
  QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
  EXPECT_NE(game.Read("vosk.cfg").find("Keyed Server"), std::string::npos);

  // The individual layout: "Save Changes".
  window().SwitchRuleA();
  auto* plyr = Find<QLineEdit>("plyr");
  plyr->setFocus();
  plyr->selectAll();
  QTest::keyClicks(plyr, QStringLiteral("Keyed"));
  QTest::keyClick(plyr, Qt::Key_S, Qt::ControlModifier);
  // No slot was chosen in this test, so the save is expected in slot 1: "Keyed" and ten NULs.
  EXPECT_EQ(game.Read("voskplyr.sav").substr(players::NamePosition(1) - 1, 15), Field("Keyed", 15));

  // The title layout has nothing to save, and no caption names the key.
  window().SwitchRuleA();
  // Taken after the save above, so the comparison shows only what the next Ctrl+S does.
  const std::string profile = game.Read("voskplyr.sav");
  QTest::keyClick(&window(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(game.Read("voskplyr.sav"), profile);
  EXPECT_EQ(Find<QPushButton>("Command8")->text(), "Save");
  EXPECT_EQ(window().optionsMenu()->findChild<QAction*>(QStringLiteral("msave"))->text(),
            "Save Changes");
}

TEST_F(KeyboardTest, TabGoesInReadingOrderOnThePlayerPanel) {
  window().SwitchRuleA();
  Find("Option1")->setFocus();
  QStringList order{QApplication::focusWidget()->objectName()};
  // Seventeen Tabs after the starting widget give 18 names, more than the 14 expected below (2 +
  // 10 + 2).
  for (int i = 0; i < 17; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
  }
  // One stop for the slot list (arrow keys move in it), then the name and the macros.
  QStringList expected{"Option1", "plyr"};
  for (int i = 1; i <= 10; ++i) expected << QStringLiteral("mac%1").arg(i);
  expected << "Combo1"
           << "Command1";
  // Only the first 14 stops are compared, so where focus goes after Command1 is left open. Joined
  // strings make a failure show both orders in full.
  EXPECT_EQ(order.mid(0, expected.size()).join(' ').toStdString(),
            expected.join(' ').toStdString());
}

}  // namespace
}  // namespace vosk
