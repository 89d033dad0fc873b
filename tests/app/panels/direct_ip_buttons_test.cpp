// The title panel's "Direct IP" and "Restore Default" on a stand-in panel.
#include "app/panels/direct_ip_buttons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "app/window_hiding_dialogs.h"
#include "directip/start_pages.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "session/session.h"
#include "tests/support/game_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace vosk {
namespace {

using directip::DirectIpPage;

using vosk::testing::GameFixture;
using vosk::testing::ScriptedDialogs;

// A stand-in for the window's title panel, with the three controls named as the window names
// them, and an open session on the game.
struct TitlePanel {
  QWidget window;
  // The window owns the panel and the panel owns the three controls, so these raw pointers stay
  // valid as long as the struct does and nothing here deletes them.
  QWidget* panel = new QWidget(&window);
  QPushButton* directIp = new QPushButton(QStringLiteral("Direct IP"), panel);
  QPushButton* restore = new QPushButton(QStringLiteral("Restore Default"), panel);
  QLineEdit* iptxt = new QLineEdit(QStringLiteral("Server IP here"), panel);

  session::Session session;

  explicit TitlePanel(const GameFixture& game)
      : session(MakeFolderInstallation(game.hostFolder())) {
    directIp->setObjectName(QStringLiteral("Command7"));
    restore->setObjectName(QStringLiteral("Command9"));
    iptxt->setObjectName(QStringLiteral("iptxt"));
    session.Open();
    // Shown at once, so that a hidden window at message time and a visible one afterwards are both
    // real changes of state.
    window.show();
  }
  DirectIpControls controls() const { return {directIp, restore, iptxt}; }
};

TEST(DirectIpButtonsTest, InvalidAddressIsShownWithTheWindowHidden) {
  GameFixture game;
  game.Write("Startup.htm", "shipped");
  TitlePanel title(game);
  ScriptedDialogs dialogs;
  // The scripted dialogs record this window's visibility with a message, which is what
  // windowVisible holds below.
  dialogs.watchedWindow = &title.window;
  WindowHidingDialogs hiding(dialogs, &title.window);
  DirectIpButtons buttons(title.controls(), title.session, hiding);

  // The box's initial text, an empty box and an address of three parts: one refusal for each
  // click, so three messages in total.
  for (const QString& text :
       {QStringLiteral("Server IP here"), QString(), QStringLiteral("1.2.3")}) {
    title.iptxt->setText(text);
    title.directIp->click();
  }
  ASSERT_EQ(dialogs.messages.size(), 3u);
  for (const auto& shown : dialogs.messages) {
    EXPECT_EQ(shown.text, QStringLiteral("invalid IP"));
    EXPECT_FALSE(shown.windowVisible);
  }
  EXPECT_TRUE(title.window.isVisible());
  EXPECT_EQ(game.Read("Startup.htm"), "shipped");
}

TEST(DirectIpButtonsTest, DirectIpWritesThePageAndRestoreBringsItBack) {
  GameFixture game;
  // The CRLF line ends make the final comparison strict: a restore that converted line ends would
  // not match.
  const std::string shipped = "<html>\r\n</html>\r\n";
  game.Write("Startup.htm", shipped);
  TitlePanel title(game);
  // Runs before the first click, while Startup.htm still holds the shipped page.
  title.session.FirstStartBackup();
  ScriptedDialogs dialogs;
  DirectIpButtons buttons(title.controls(), title.session, dialogs);

  title.iptxt->setText(QStringLiteral(" 192.168.0.1 "));
  title.directIp->click();
  EXPECT_EQ(game.Read("Startup.htm"), DirectIpPage("192.168.0.1"));
  title.restore->click();
  EXPECT_EQ(game.Read("Startup.htm"), shipped);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST(DirectIpButtonsTest, FailedWriteIsShownWithTheFileAndReason) {
  GameFixture game;
  game.Write("Startup.htm", "shipped");
  TitlePanel title(game);
  ScriptedDialogs dialogs;
  DirectIpButtons buttons(title.controls(), title.session, dialogs);

  const std::string page = game.HostFile("Startup.htm");
  // The hook is asked about file calls and answers with an errno, or 0 to let the call go on. Just
  // writes to the start page fail; reading it still works.
  SetFileFaultForTesting(
      [page](const FileCallInfo& call) { return call.writing && call.file == page ? ENOSPC : 0; });
  title.iptxt->setText(QStringLiteral("1.2.3.4"));
  title.directIp->click();
  // The hook stays set until it is replaced, and this test has no fixture to clear it. It goes
  // before the ASSERT below, which can leave the test early.
  SetFileFaultForTesting({});
  // A page that cannot be replaced makes no backup either.
  EXPECT_FALSE(game.Has("Startupbak.htm"));

  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(
      dialogs.messages[0].text.contains(QString::fromStdString(game.HostFile("Startup.htm"))))
      << dialogs.messages[0].text.toStdString();
  // The message must carry the system's own text for ENOSPC as well as the path.
  EXPECT_TRUE(dialogs.messages[0].text.contains(QString::fromStdString(SystemReason(ENOSPC))));
  EXPECT_EQ(game.Read("Startup.htm"), "shipped");
}

}  // namespace
}  // namespace vosk
