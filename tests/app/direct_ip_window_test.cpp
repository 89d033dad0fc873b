// "Direct IP" and "Restore Default" in the real window after start-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/editor.h"
#include "app/main_window.h"
#include "directip/start_pages.h"
#include "tests/support/demo_install.h"
#include "tests/support/game_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace vosk {
namespace {

using directip::DirectIpPage;

using vosk::testing::GameFixture;
using vosk::testing::ScriptedDialogs;

TEST(DirectIpWindowTest, TypedAddressWritesThePageAndRestoreBringsTheShippedOneBack) {
  GameFixture game;
  // LF-only lines and no line end at the end: a copy that rewrote line ends would show.
  const std::string shipped = "<HTML>\n<BODY>Iron Marsh\xA0</BODY>\n</HTML>";
  game.Write("vosk.cfg", testing::DemoConfigText());
  game.Write("Startup.htm", shipped);
  ScriptedDialogs dialogs;
  Editor editor(MakeFolderInstallation(game.gameFolder()), dialogs);
  ASSERT_TRUE(editor.Start());
  MainWindow& window = editor.window();

  auto* iptxt = window.findChild<QLineEdit*>(QStringLiteral("iptxt"));
  auto* directIp = window.findChild<QPushButton*>(QStringLiteral("Command7"));
  auto* restore = window.findChild<QPushButton*>(QStringLiteral("Command9"));
  ASSERT_TRUE(iptxt && directIp && restore);
  EXPECT_EQ(iptxt->text(), "Server IP here");

  iptxt->selectAll();
  QTest::keyClicks(iptxt, QStringLiteral("192.168.0.1"));
  QTest::mouseClick(directIp, Qt::LeftButton);
  EXPECT_EQ(game.Read("Startup.htm"), DirectIpPage("192.168.0.1"));
  EXPECT_EQ(game.Read("Startup.htm").size(), 143u);

  QTest::mouseClick(restore, Qt::LeftButton);
  EXPECT_EQ(game.Read("Startup.htm"), shipped);
  EXPECT_EQ(game.Read("Startupbak.htm"), shipped);
  EXPECT_EQ(dialogs.messages.size(), 1u);  // the start-up notice alone
}

}  // namespace
}  // namespace vosk
