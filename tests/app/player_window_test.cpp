// The individual settings panel in the real window after start-up: "Player 4" chosen, the name
// and a macro typed, Options -> "Save Changes".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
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
  EXPECT_EQ(plyr->text(), "Rook");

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
    texts.name = CutAtNul(bytes.substr(NamePosition(4) - 1, 15));
    for (int i = 1; i <= 10; ++i) {
      texts.macros[i - 1] = CutAtNul(bytes.substr(MacroPosition(4, i) - 1, 39));
    }
    return texts;
  }();
  std::string expected = testing::DemoProfileBytes();
  expected.replace(NamePosition(4) - 1, 15, Field("Rookie", 15));
  for (int i = 1; i <= 10; ++i) {
    const std::string text = i == 3 ? std::string(39, 'x') : demo.macros[i - 1];
    expected.replace(MacroPosition(4, i) - 1, 39, Field(text, 39));
  }
  EXPECT_EQ(game.Read("voskplyr.sav"), expected);
  EXPECT_EQ(game.Read("vosk.cfg"), testing::DemoConfigText());
}

}  // namespace
}  // namespace vosk
