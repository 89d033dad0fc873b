// Form1 on Qt's offscreen platform (an 800 x 800 screen): controls, layouts, dragging, the
// notification-area icon, the title label, the Options menu, the character map, the opening
// animation and closing.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <ostream>

#include "app/look.h"
#include "app/opening_animation.h"
#include "tests/support/scripted_dialogs.h"

// GoogleTest looks PrintTo up through the argument's namespace, and QRect lives in the global one.
// Inside vosk these overloads would not be found, and a failed comparison would print raw bytes
// instead of something like 314,344 172x113.
void PrintTo(const QRect& rect, std::ostream* out) {
  *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}
void PrintTo(const QPoint& point, std::ostream* out) {
  *out << point.x() << "," << point.y();
}

namespace vosk {
namespace {

using testing::ScriptedDialogs;

// Searches all descendants by object name and by type, so asking for a QPushButton called Label19
// finds nothing. A missing control is recorded as a failure but null is still returned, so a
// caller that uses the result at once crashes after the message; tests that go on to inspect a
// control can assert on it first.
template <typename T = QWidget>
T* Control(const QWidget& window, const char* name) {
  T* control = window.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(control, nullptr) << name;
  return control;
}

// Goes through QAbstractButton::click, which needs no mouse position and does nothing on a
// disabled button. Directly connected slots have run by the time it returns, which is why tests
// can check sizes and visibility on the next line.
void Click(const QWidget& window, const char* name) {
  Control<QPushButton>(window, name)->click();
}

// Delivers the event straight to the target, with no hit test, so whatever lies under the point
// plays no part. The global position is worked out from where the window stands at the moment of
// the call, which matters once a drag has moved it. The held buttons are those after the event:
// the pressed one for a press, none for a release.
void SendMouse(QWidget* target, QEvent::Type type, const QPoint& local, Qt::MouseButton button,
               Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Members are destroyed in reverse order, so the window goes before the dialogs it was given. Keep
// dialogs declared first, or closing down the window could reach a dead object.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<MainWindow>(dialogs);
    // Lets each recorded message note in windowVisible whether the window was showing at that
    // moment. It has to be set before a test provokes a message.
    dialogs.watchedWindow = window.get();
    // As start-up leaves it: the title layout, centred.
    window->SetHeightTwips(1695);
    window->SetWidthTwips(2580);
    // Centring must follow both size calls, because those keep the top-left corner and would leave
    // the window off centre.
    window->CenterOnScreen();
    window->show();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // window that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // Screen coordinates, frame included. As the window is frameless this is also its client area,
  // so it can be compared directly with the pixel sizes of the layout model.
  QRect Geometry() const { return window->frameGeometry(); }

  ScriptedDialogs dialogs;
  std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, IsABorderlessToolWindowWithItsPanelsAndIcon) {
  EXPECT_EQ(window->objectName(), "Form1");
  EXPECT_TRUE(window->windowTitle().isEmpty());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(window->windowType(), Qt::Tool);  // out of the task bar and the switcher
  EXPECT_FALSE(window->windowIcon().isNull());
  // Qt leaves this attribute off for Qt::Tool windows. Without it, closing the window would not
  // end the event loop, and the close button would leave a program running with nothing on screen.
  EXPECT_TRUE(window->testAttribute(Qt::WA_QuitOnClose));

  // The panels have fixed places and a layout uncovers them by resizing the window. They do not
  // tile exactly: Picture2 ends at 172 + 348 = 520, one pixel past the 519 of the wide window, and
  // Picture3 starts at 112, on the last row of Picture1, and ends at 112 + 345 = 457, the tall
  // height.
  const struct {
    QWidget* panel;
    const char* name;
    QRect place;
  } panels[] = {{window->picture1(), "Picture1", {0, 0, 172, 113}},
                {window->picture2(), "Picture2", {172, 0, 348, 113}},
                {window->picture3(), "Picture3", {0, 112, 172, 345}}};
  for (const auto& p : panels) {
    ASSERT_NE(p.panel, nullptr) << p.name;
    EXPECT_EQ(p.panel->objectName(), p.name);
    EXPECT_EQ(p.panel->geometry(), p.place) << p.name;
    EXPECT_EQ(p.panel->palette().color(QPalette::Window), QColor(Qt::black)) << p.name;
    // grab() renders a widget even while it is hidden, so Picture2 and Picture3 can be checked in
    // the title layout. A centre pixel that is still black would mean that just the background was
    // painted.
    const QImage drawn = p.panel->grab().toImage();
    EXPECT_NE(drawn.pixelColor(p.place.width() / 2, p.place.height() / 2), QColor(Qt::black))
        << p.name << " shows its picture";
  }
}

TEST_F(MainWindowTest, TitlePanelControlsHaveTheirCaptionsTooltipsAndPlaces) {
  const struct {
    const char* name;
    QString caption;
    QString tooltip;
    QRect place;  // twips / 15
  } controls[] = {
      {"Label19", "VOSK Editor v.3 by kelzo", "Click Me!", {8, 8, 153, 25}},
      {"Command5", "Individual Settings", "", {8, 32, 129, 17}},
      {"Command4", "-", "Minimize", {136, 32, 25, 17}},
      {"Command6", "Game Server Settings", "", {8, 48, 129, 17}},
      {"Command2", "X", "Close Program", {136, 48, 25, 17}},
      {"Command7", "Direct IP", "Enter IP her.", {8, 64, 65, 17}},
      {"Command9", "Restore Default", "", {72, 64, 89, 17}},
      {"iptxt", "Server IP here", "", {8, 80, 153, 19}},
  };
  for (const auto& c : controls) {
    QWidget* control = Control(*window, c.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget(), window->picture1()) << c.name;
    EXPECT_EQ(control->geometry(), c.place) << c.name;
    EXPECT_EQ(control->toolTip(), c.tooltip) << c.name;
    QString caption;
    // At most one of these casts succeeds for a given control. For iptxt the caption compared is
    // the text of the field itself.
    if (auto* label = qobject_cast<QLabel*>(control)) caption = label->text();
    if (auto* button = qobject_cast<QPushButton*>(control)) caption = button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) caption = edit->text();
    EXPECT_EQ(caption, c.caption) << c.name;
  }
  EXPECT_DOUBLE_EQ(Control(*window, "Command4")->font().pointSizeF(), 13.5);
  EXPECT_EQ(Control(*window, "Command4")->font().families().value(0), "MS Sans Serif");
  auto* iptxt = Control<QLineEdit>(*window, "iptxt");
  // Masked because a line edit's alignment also carries a vertical flag; a plain comparison with
  // AlignHCenter would fail on it. The label below is compared whole, since AlignCenter covers
  // both directions.
  EXPECT_EQ(iptxt->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_EQ(Control<QLabel>(*window, "Label19")->alignment(), Qt::AlignCenter);

  auto* options = Control<QPushButton>(*window, "Command1");
  EXPECT_EQ(options->parentWidget(), window->picture2());
  EXPECT_EQ(options->text(), "Options");
  EXPECT_EQ(options->toolTip(), "Click me.");
  EXPECT_EQ(options->geometry(), QRect(272, 88, 65, 19));
}

// The captions "-" and "X" say nothing when read aloud, so those two buttons take their tooltip
// wording. The address field is named for its purpose, because its text changes as the user types.
TEST_F(MainWindowTest, TitleControlsAreNamedForAScreenReader) {
  const struct {
    const char* name;
    const char* accessible;
  } controls[] = {
      {"Label19", "VOSK Editor v.3 by kelzo"},
      {"Command5", "Individual Settings"},
      {"Command4", "Minimize"},
      {"Command6", "Game Server Settings"},
      {"Command2", "Close Program"},
      {"Command7", "Direct IP"},
      {"Command9", "Restore Default"},
      {"iptxt", "Server IP address"},
      {"Command1", "Options"},
  };
  for (const auto& c : controls) {
    EXPECT_EQ(Control(*window, c.name)->accessibleName(), c.accessible) << c.name;
  }
}

// The title label is the button face on black; under a dark palette a fixed light text.
TEST(MainWindowLook, TitleLabelReadsOnBlackUnderAnyPalette) {
  // The application palette is shared by every test in the process, so it is saved here and put
  // back as soon as the window is built, before the check. The label must therefore have settled
  // its colour during construction. This is also why the fixture is not used: its window would be
  // built under the system palette.
  const QPalette system = QApplication::palette();
  const struct {
    QColor face;
    QColor text;
  } cases[] = {{QColor(0x35, 0x35, 0x35), kFixedLightText},
               {QColor(0xd4, 0xd0, 0xc8), QColor(0xd4, 0xd0, 0xc8)}};
  for (const auto& c : cases) {
    QPalette palette = system;
    palette.setColor(QPalette::Button, c.face);
    QApplication::setPalette(palette);
    ScriptedDialogs dialogs;
    MainWindow window(dialogs);
    QApplication::setPalette(system);
    EXPECT_EQ(Control(window, "Label19")->palette().color(QPalette::WindowText), c.text)
        << c.face.name().toStdString();
  }
}

TEST_F(MainWindowTest, SwitchesTakeTheModelsSizesAndCentreAgain) {
  ASSERT_EQ(window->screen()->geometry(), QRect(0, 0, 800, 800));
  // Centred in twips: (12000 - 1695) / 2 = 5152.5 twips = 343.5 px, to even 344.
  EXPECT_EQ(Geometry(), QRect(314, 344, 172, 113));
  EXPECT_FALSE(window->picture2()->isVisible());
  EXPECT_FALSE(window->picture3()->isVisible());

  // Each row starts from the layout the row before it left, so the order matters: the 2579 in the
  // second row exists because it follows the wide layout. Positions come from twips on the
  // 12000-twip screen: (12000 - 7790) / 2 = 2105 twips = 140.3, so 140, and (12000 - 6860) / 2 =
  // 2570 twips = 171.3, so 171.
  const struct {
    const char* button;
    int widthTwips, heightTwips;
    QRect place;
    bool individual, server;
  } steps[] = {
      {"Command5", 7790, 1695, {140, 344, 519, 113}, true, false},   // individual
      {"Command6", 2579, 6860, {314, 171, 172, 457}, false, true},   // server, one twip short
      {"Command6", 2579, 1695, {314, 344, 172, 113}, false, false},  // title
      {"Command5", 7790, 1695, {140, 344, 519, 113}, true, false},
      {"Command5", 2580, 1695, {314, 344, 172, 113}, false, false},
      {"Command6", 2580, 6860, {314, 171, 172, 457}, false, true},
      {"Command5", 7790, 1695, {140, 344, 519, 113}, true, false},  // never wide and tall
  };
  for (const auto& s : steps) {
    window->move(10, 20);  // wherever it stands, the switch centres it again
    Click(*window, s.button);
    EXPECT_EQ(window->widthTwips(), s.widthTwips) << s.button;
    EXPECT_EQ(window->heightTwips(), s.heightTwips) << s.button;
    EXPECT_EQ(Geometry(), s.place) << s.button << " to " << s.widthTwips << "x" << s.heightTwips;
    EXPECT_EQ(window->picture2()->isVisible(), s.individual);
    EXPECT_EQ(window->picture3()->isVisible(), s.server);
  }
}

// The setters take any pair, even the wide and tall one that the buttons never produce. The twips
// must be stored as given and not derived from the window: 7790 twips show as 519 pixels, and 519
// * 15 would read back as 7785.
TEST_F(MainWindowTest, SettingASizeKeepsTheTopLeftCorner) {
  window->move(50, 60);
  window->SetWidthTwips(7790);
  window->SetHeightTwips(6860);
  EXPECT_EQ(Geometry(), QRect(50, 60, 519, 457));
  EXPECT_EQ(window->widthTwips(), 7790);
  EXPECT_EQ(window->heightTwips(), 6860);
}

TEST_F(MainWindowTest, PressOnAPanelsFreeAreaMovesTheWindowButNotOnAControl) {
  const QPoint start = window->pos();
  QWidget* title = window->picture1();
  // Right of the title label, no control there; a right-button press moves too.
  const QPoint grip(166, 4);
  SendMouse(title, QEvent::MouseButtonPress, grip, Qt::RightButton, Qt::RightButton);
  SendMouse(title, QEvent::MouseMove, grip + QPoint(30, 20), Qt::NoButton, Qt::RightButton);
  // Its global position is computed after the window has moved, so it lies another (30, 20)
  // further on. A release that also moved the window would double the shift and fail the check
  // below.
  SendMouse(title, QEvent::MouseButtonRelease, grip + QPoint(30, 20), Qt::RightButton,
            Qt::NoButton);
  EXPECT_EQ(window->pos(), start + QPoint(30, 20));

  // A plain label passes its press to the panel; that is still not the free area.
  Click(*window, "Command5");
  auto* caption = new QLabel(QStringLiteral("Name"), window->picture2());
  caption->setGeometry(10, 10, 60, 15);
  // A child added to a parent that is already visible stays hidden until shown. The panel owns the
  // label and deletes it.
  caption->show();
  const QPoint before = window->pos();
  const QPoint onLabel = caption->geometry().center();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(caption->rect().center()),
                    QPointF(caption->mapToGlobal(caption->rect().center())), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // QLabel ignores the press, so Qt passes it up to Picture2 with the position mapped to the
  // panel. The move is then sent to the panel directly: had the press counted as a grip, the
  // window would follow by (40, 40).
  QApplication::sendEvent(caption, &press);
  SendMouse(window->picture2(), QEvent::MouseMove, onLabel + QPoint(40, 40), Qt::NoButton,
            Qt::LeftButton);
  EXPECT_EQ(window->pos(), before);
}

TEST_F(MainWindowTest, MinimizeButtonHidesToTheTrayAndAClickOnTheIconBringsItBack) {
  // Replaces the question to the platform, so the outcome does not depend on whether the machine
  // running the test has a notification area.
  window->SetTrayAvailabilityCheck([] { return true; });
  Click(*window, "Command5");  // individual layout
  window->move(33, 44);
  window->MakeTopMost();
  const QRect place = Geometry();

  Click(*window, "Command4");
  EXPECT_FALSE(window->isVisible());
  QSystemTrayIcon* tray = window->trayIcon();
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->isVisible());
  EXPECT_TRUE(tray->toolTip().isEmpty());
  EXPECT_FALSE(tray->icon().isNull());

  // Hovering or a middle click do nothing; a left click restores once its button is up, and
  // never inside the icon's own handler (hiding the icon there pulls its widget away).
  emit tray->activated(QSystemTrayIcon::MiddleClick);
  // Restoring is deferred to the event loop, so checking straight after the signal would prove
  // nothing. The wait gives a wrongly scheduled restore time to show itself.
  QTest::qWait(50);
  EXPECT_FALSE(window->isVisible());
  emit tray->activated(QSystemTrayIcon::Trigger);
  EXPECT_FALSE(window->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 2000));
  EXPECT_FALSE(tray->isVisible());
  EXPECT_EQ(Geometry(), place);
  EXPECT_EQ(window->widthTwips(), 7790);
  EXPECT_TRUE(window->isTopMost());
  EXPECT_EQ(window->windowType(), Qt::Tool);

  // The right button works the same way; closing takes the icon away.
  Click(*window, "Command4");
  // The pointer from the first minimizing is used again without asking for it anew, so the same
  // icon object has to survive being hidden and shown.
  emit tray->activated(QSystemTrayIcon::Context);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 2000));
  Click(*window, "Command4");
  ASSERT_TRUE(tray->isVisible());
  window->close();
  EXPECT_FALSE(tray->isVisible());
  EXPECT_TRUE(dialogs.messages.empty());
}

// Here the state change comes from outside the program's own button, as a window manager would
// make it. The window has to end up hidden instead of minimized, and the restore must clear the
// minimized state, or it would come back invisible to the user.
TEST_F(MainWindowTest, BeingMinimizedGoesToTheTrayToo) {
  window->SetTrayAvailabilityCheck([] { return true; });
  window->setWindowState(Qt::WindowMinimized);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000));
  ASSERT_NE(window->trayIcon(), nullptr);
  EXPECT_TRUE(window->trayIcon()->isVisible());
  emit window->trayIcon()->activated(QSystemTrayIcon::Trigger);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 2000));
  EXPECT_FALSE(window->isMinimized());
}

// The window is out of sight while the message is up and back afterwards, by both routes:
// windowVisible records the moment of the message, isVisible() the state after it. The second
// route needs the event loop, so the test waits for the message count to reach 2.
TEST_F(MainWindowTest, WithoutANotificationAreaTheWindowStaysAndSaysWhy) {
  window->SetTrayAvailabilityCheck([] { return false; });
  Click(*window, "Command4");
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->trayIcon(), nullptr);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.contains("no notification area"));
  EXPECT_FALSE(dialogs.messages[0].windowVisible);

  window->setWindowState(Qt::WindowMinimized);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.messages.size() == 2; }, 2000));
  EXPECT_FALSE(dialogs.messages[1].windowVisible);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isMinimized());
}

TEST_F(MainWindowTest, TitleLabelShowsTheAddressWhileHoveredThenTheShortTitle) {
  auto* label = Control<QLabel>(*window, "Label19");
  window->SetTitleHoverDelay(150);
  SendMouse(label, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(label->text(), kSponsorAddress);
  // Each wait must stay below the 150 ms delay and the two together above it. At about 200 ms the
  // first timer would have run out, so the address still showing proves that the second move
  // restarted it.
  QTest::qWait(100);
  SendMouse(label, QEvent::MouseMove, {9, 6}, Qt::NoButton, Qt::NoButton);  // starts again
  QTest::qWait(100);
  EXPECT_EQ(label->text(), kSponsorAddress);
  ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == kHoveredTitle; }, 2000));
  QTest::qWait(200);
  EXPECT_EQ(label->text(), kHoveredTitle);  // the first caption never comes back
  EXPECT_TRUE(QUrl(kSponsorAddress).isValid());
  EXPECT_EQ(QUrl(kSponsorAddress).host(), "example.org");
}

TEST_F(MainWindowTest, TitleLabelWaitsASecondByDefault) {
  MainWindow fresh(dialogs);
  EXPECT_EQ(fresh.titleHoverDelay(), 1000);
}

// QDesktopServices calls its handler by method name, so open has to be a slot taking a QUrl.
// Q_OBJECT in a source file also needs the generated main_window_test.moc included at the end.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened << url; }
};

TEST_F(MainWindowTest, ClickOnTheTitleLabelOpensTheSponsorsSite) {
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
  auto* label = Control<QLabel>(*window, "Label19");
  SendMouse(label, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(label, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
  // Unregistered before the assertions, since a failing ASSERT returns at once and would leave the
  // handler set. The test after this one relies on nothing handling http.
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
  ASSERT_EQ(catcher.opened.size(), 1);
  EXPECT_EQ(catcher.opened[0], QUrl(kSponsorAddress));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindowTest, ATitleLabelClickThatOpensNothingSaysSo) {
  // The offscreen platform has no web browser to hand the address to.
  auto* label = Control<QLabel>(*window, "Label19");
  SendMouse(label, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(label, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.contains(kSponsorAddress));
  EXPECT_FALSE(dialogs.messages[0].windowVisible);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, OptionsMenuHasItsItemsInOrderAndOpensAtItsPlace) {
  QMenu* menu = window->optionsMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->objectName(), "menu");
  EXPECT_EQ(menu->title(), "menu");
  const struct {
    const char* name;
    const char* caption;  // null for a separator
  } items[] = {{"mpass", "Password Games"},    {"sdfgsdf", nullptr},
               {"mchar", "Character Map"},     {"mmmm", nullptr},
               {"msave", "Save Changes"},      {"mm", nullptr},
               {"mtrans", "Transfer Settings"}};
  const QList<QAction*> actions = menu->actions();
  // Must be fatal: the loop uses one index for both the actions and the table of seven.
  ASSERT_EQ(actions.size(), 7);
  for (int i = 0; i < actions.size(); ++i) {
    EXPECT_EQ(actions[i]->objectName(), items[i].name);
    EXPECT_EQ(actions[i]->isSeparator(), items[i].caption == nullptr) << items[i].name;
    if (items[i].caption != nullptr) {
      EXPECT_EQ(actions[i]->text(), items[i].caption);
    }
  }
  QMenu* passwords = actions[0]->menu();
  ASSERT_NE(passwords, nullptr);
  ASSERT_EQ(passwords->actions().size(), 2);
  EXPECT_EQ(passwords->actions()[0]->objectName(), "mgpass");
  EXPECT_EQ(passwords->actions()[0]->text(), "Game Pass");
  EXPECT_EQ(passwords->actions()[1]->objectName(), "mspass");
  EXPECT_EQ(passwords->actions()[1]->text(), "Squad Pass");
  for (const char* name : {"mgpass", "mspass", "mchar", "msave", "mtrans"}) {
    EXPECT_NE(menu->findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
  }

  // The Options button sits on Picture2, which is shown in the individual layout.
  Click(*window, "Command5");
  // Places that leave room for the menu on the offscreen screen (800 wide) in any font.
  for (const QPoint& place : {QPoint(20, 30), QPoint(100, 100)}) {
    window->move(place);
    Click(*window, "Command1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    // The offset is 5800 by 1650 twips from the window's corner: 386.7 rounds to 387, and 110 is
    // exact. The click has to return without waiting for the menu to close, because the close
    // comes afterwards in this same function.
    EXPECT_EQ(menu->pos(), place + QPoint(387, 110));
    menu->close();
  }
}

TEST_F(MainWindowTest, CharacterMapStartsTheFirstInstalledProgram) {
  QStringList started;
  // The launcher takes the names in order of preference, a lookup that returns a path or an empty
  // string for "not installed", and a starter that reports success. Here charmap-a is skipped,
  // charmap-b starts, and charmap-c must not be started as well.
  window->SetCharMapLauncher(
      {{"charmap-a", "charmap-b", "charmap-c"},
       [](const QString& name) { return name == "charmap-a" ? QString() : "/opt/bin/" + name; },
       [&](const QString& program) {
         started << program;
         return true;
       }});
  window->optionsMenu()->findChild<QAction*>("mchar")->trigger();
  EXPECT_EQ(started, QStringList{"/opt/bin/charmap-b"});
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindowTest, CharacterMapThatCannotStartIsReportedNamingWhatWasTried) {
  QStringList attempts;
  window->SetCharMapLauncher({{"gucharmap", "gnome-characters", "kcharselect"},
                              [](const QString& name) {
                                return name == "gnome-characters"
                                           ? QStringLiteral("/usr/bin/gnome-characters")
                                           : QString();
                              },
                              [&](const QString& program) {
                                // Returning false makes the search go on to kcharselect. Names
                                // without a path never reach this function, so one attempt is
                                // recorded while the message lists all three.
                                attempts << program;
                                return false;
                              }});
  window->optionsMenu()->findChild<QAction*>("mchar")->trigger();
  EXPECT_EQ(attempts, QStringList{"/usr/bin/gnome-characters"});
  ASSERT_EQ(dialogs.messages.size(), 1u);
  const QString& text = dialogs.messages[0].text;
  EXPECT_TRUE(text.contains("gucharmap (not installed)")) << text.toStdString();
  EXPECT_TRUE(text.contains("/usr/bin/gnome-characters (could not be started)"));
  EXPECT_TRUE(text.contains("kcharselect (not installed)"));
  EXPECT_FALSE(dialogs.messages[0].windowVisible);
  EXPECT_TRUE(window->isVisible());
}

// Checks the planned duration, not a measured one, so a slow machine cannot fail it. A single step
// must still get some time, and a million must be thinned to fit the budget.
TEST(OpeningAnimatorPlan, StaysWithinHalfASecondWhateverTheStepCount) {
  for (const int steps : {1, 30, 3500, 1000000}) {
    OpeningAnimator animator;
    animator.Start(QRect(100, 100, 519, 457), true, steps, Qt::gray, nullptr);
    EXPECT_GT(animator.plannedMs(), 0) << steps;
    EXPECT_LE(animator.plannedMs(), kAnimationBudgetMs) << steps;
    animator.Stop();
  }
}

TEST_F(MainWindowTest, OpeningAnimationEndsShownAndTopMost) {
  const QRect place = Geometry();
  EXPECT_FALSE(window->isTopMost());
  window->OpeningAnimation(true, 3500);
  ASSERT_TRUE(window->isAnimating());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isAnimating(); }, 5000));
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isTopMost());
  EXPECT_EQ(Geometry(), place);
  // topLevelWidgets() lists hidden windows too, so the overlay has to be deleted at the end and
  // not just hidden.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    EXPECT_EQ(qobject_cast<AnimationOverlay*>(top), nullptr) << "overlay left behind";
  }

  // Top-most survives hiding and showing.
  window->hide();
  window->show();
  EXPECT_TRUE(window->isTopMost());
  EXPECT_EQ(Geometry(), place);

  window->OpeningAnimation(true, 0);  // nothing to draw: shown at once
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isAnimating(); }, 500));
  EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, OpeningAnimationDrawsAGrowingRectangleInAnOverlay) {
  window->hide();
  window->OpeningAnimation(true, 3500);
  AnimationOverlay* overlay = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* found = qobject_cast<AnimationOverlay*>(top)) overlay = found;
  }
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->geometry(), Geometry());
  EXPECT_TRUE(overlay->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(overlay->windowFlags().testFlag(Qt::WindowTransparentForInput));
  const int firstWidth = overlay->frame().width();
  EXPECT_LT(firstWidth, Geometry().width());
  QTest::qWait(150);
  // On a slow machine the animation may be over by now and the overlay deleted, so the pointer is
  // used again only while the animation still runs.
  if (window->isAnimating()) {
    EXPECT_GT(overlay->frame().width(), firstWidth);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible() && !window->isAnimating(); }, 2000));
}

TEST_F(MainWindowTest, CloseButtonEndsTheProgramWhileTheTitleLabelWaits) {
  window->SetTrayAvailabilityCheck([] { return true; });
  window->MakeTopMost();
  auto* label = Control<QLabel>(*window, "Label19");
  // Runs once exec() below has started. The hover leaves the label's one-second timer pending when
  // the close button is clicked, and that must not keep the program alive.
  QTimer::singleShot(0, window.get(), [&] {
    SendMouse(label, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::NoButton);
    Click(*window, "Command2");
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  // If closing fails to end the loop, exit code 99 turns a hang into a failed comparison after
  // three seconds.
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  watchdog.start(3000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace vosk

#include "main_window_test.moc"
