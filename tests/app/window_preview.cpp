// Shows the main window alone, for looking at it under a real display:
//   window_preview [title|individual|server] [hover]
// It opens as start-up leaves it (title layout, centred, after the opening animation), then
// clicks its way to the layout asked for.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "app/main_window.h"
#include "app/qt_dialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString layout = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("title");
  const bool hover = argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("hover");
  vosk::QtDialogs dialogs;
  vosk::MainWindow window(dialogs);
  window.SetHeightTwips(1695);
  window.SetWidthTwips(2580);
  window.CenterOnScreen();
  window.show();
  window.OpeningAnimation(true, 3500);
  QTimer::singleShot(800, &window, [&] {
    auto click = [&](const char* name) {
      window.findChild<QPushButton*>(QString::fromLatin1(name))->click();
    };
    if (layout == QStringLiteral("individual")) click("Command5");
    if (layout == QStringLiteral("server")) click("Command6");
    if (hover) {
      auto* label = window.findChild<QLabel*>(QStringLiteral("Label19"));
      QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(label->mapToGlobal(QPoint(5, 5))),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(label, &move);
    }
  });
  return app.exec();
}
