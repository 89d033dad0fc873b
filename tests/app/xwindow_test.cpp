// Form1 on a real X server under a window manager (tests/app/xwindow_test.sh starts both and
// sets VOSK_XWINDOW): the pointer driven by xdotool, the window's state read back by xprop.
// Without that server every test here is skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <memory>

#include "app/main_window.h"
#include "tests/support/scripted_dialogs.h"

namespace vosk {
namespace {

using testing::ScriptedDialogs;

bool OnTheServer() {
  return !qEnvironmentVariableIsEmpty("VOSK_XWINDOW") && QGuiApplication::platformName() == "xcb";
}

// Runs a tool of the X server's and hands back its output; the window keeps handling its
// events meanwhile, as the window manager may be waiting on it.
QString Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForStarted()) << program.toStdString();
  while (!process.waitForFinished(10)) QCoreApplication::processEvents();
  EXPECT_EQ(process.exitCode(), 0)
      << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
      << process.readAllStandardError().toStdString();
  // Each step settles before the next: the server, the manager and the window.
  QTest::qWait(150);
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Handles the window's events until `condition` holds, for at most two seconds.
template <typename Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 250 && !condition(); ++i) QTest::qWait(20);  // up to 5 s: a loaded machine
  return condition();
}

void Pointer(const QStringList& steps) {
  Run(QStringLiteral("xdotool"), steps);
}

QString WindowProperty(const QWidget& window, const QString& name) {
  return Run(QStringLiteral("xprop"),
             {QStringLiteral("-id"), QString::number(window.windowHandle()->winId()), name});
}

QString NetWmState(const QWidget& window) {
  return WindowProperty(window, QStringLiteral("_NET_WM_STATE"));
}

class XWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnTheServer()) GTEST_SKIP() << "no X server with a window manager (xwindow_test.sh)";
    window = std::make_unique<MainWindow>(dialogs);
    window->SetHeightTwips(1695);
    window->SetWidthTwips(2580);
    window->move(100, 100);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Placed by the manager.
    WaitFor([&] { return window->pos() == QPoint(100, 100); });
    // Managed by it: a state asked for before that could go unseen.
    WaitFor([&] {
      return WindowProperty(*window, QStringLiteral("_NET_FRAME_EXTENTS")).contains('=');
    });
  }

  ScriptedDialogs dialogs;
  std::unique_ptr<MainWindow> window;
};

TEST_F(XWindowTest, ADragByAnyButtonEndsAtThatButtonsRelease) {
  for (const char* button : {"3", "3", "2", "1"}) {
    SCOPED_TRACE(button);
    // The title panel's free area, right of the title label's top row.
    const QPoint start = window->mapToGlobal(QPoint(4, 4));
    const QPoint before = window->pos();
    const QString x = QString::number(start.x()), y = QString::number(start.y());
    Pointer({"mousemove", x, y});
    Pointer({"mousedown", button});
    Pointer({"mousemove", QString::number(start.x() + 60), QString::number(start.y() + 40)});
    Pointer({"mousemove", QString::number(start.x() + 80), QString::number(start.y() + 50)});
    Pointer({"mouseup", button});
    EXPECT_TRUE(WaitFor([&] { return window->pos() == before + QPoint(80, 50); }))
        << window->pos().x() << "," << window->pos().y();
    const QPoint released = window->pos();
    // The pointer goes on alone.
    Pointer({"mousemove", QString::number(start.x() + 200), QString::number(start.y() + 150)});
    Pointer({"mousemove", QString::number(start.x() + 220), QString::number(start.y() + 170)});
    EXPECT_EQ(window->pos(), released);
    window->move(100, 100);
    WaitFor([&] { return window->pos() == QPoint(100, 100); });
  }
}

TEST_F(XWindowTest, TheTaskBarLeavesTheWindowOutFromTheFirstShowOn) {
  // The window manager sets the state in its own time: asked until it holds, up to 5 seconds.
  QString state;
  const auto holds = [&](std::initializer_list<const char*> atoms) {
    for (int i = 0; i < 250; ++i) {
      state = NetWmState(*window);
      bool all = true;
      for (const char* atom : atoms) all = all && state.contains(QLatin1String(atom));
      if (all) return true;
      QTest::qWait(20);
    }
    return false;
  };
  EXPECT_TRUE(holds({"_NET_WM_STATE_SKIP_TASKBAR"})) << state.toStdString();
  // Made top-most (new flags map the window again), and hidden and shown.
  window->MakeTopMost();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_TRUE(holds({"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE"})) << state.toStdString();
  window->hide();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_TRUE(holds({"_NET_WM_STATE_SKIP_TASKBAR"})) << state.toStdString();
}

}  // namespace
}  // namespace vosk

int main(int argc, char** argv) {
  // On the X server the script started; elsewhere offscreen, every test skipped.
  if (qEnvironmentVariableIsEmpty("VOSK_XWINDOW"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  else
    qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
