// Shows the editor on the game the system names (WINEPREFIX), for looking at it under a real
// display:
//   window_preview [title|individual|server] [hover] [dark]
// It starts as the program does, with every dialog written to standard error instead of
// shown, then clicks its way to the layout asked for. "dark" gives the application a dark
// palette first, as a dark desktop theme would.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "app/dialogs.h"
#include "app/editor.h"
#include "app/main_window.h"
#include "gamefolder/installation.h"

namespace {

class PrintedDialogs : public vosk::Dialogs {
 public:
  void ShowMessage(const QString& text) override {
    std::fprintf(stderr, "%s\n\n", qPrintable(text));
  }
  QString AskText(const QString& prompt, bool, bool* cancelled) override {
    std::fprintf(stderr, "%s (cancelled)\n", qPrintable(prompt));
    if (cancelled) *cancelled = true;
    return {};
  }
  int Choose(const QString& text, const QStringList& buttons) override {
    std::fprintf(stderr, "%s (%s)\n", qPrintable(text), qPrintable(buttons.last()));
    return static_cast<int>(buttons.size() - 1);
  }
  std::optional<int> ChooseInstall(const std::vector<vosk::FoundInstall>&) override {
    std::fprintf(stderr, "several installations found (cancelled)\n");
    return std::nullopt;
  }
  std::optional<QString> ChooseFolder(const QString& caption) override {
    std::fprintf(stderr, "%s (cancelled)\n", qPrintable(caption));
    return std::nullopt;
  }
};

QPalette DarkPalette() {
  QPalette dark;
  const QColor window(0x35, 0x35, 0x35);
  const QColor text(0xe8, 0xe8, 0xe8);
  dark.setColor(QPalette::Window, window);
  dark.setColor(QPalette::WindowText, text);
  dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  dark.setColor(QPalette::AlternateBase, window);
  dark.setColor(QPalette::Text, text);
  dark.setColor(QPalette::Button, window);
  dark.setColor(QPalette::ButtonText, text);
  dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  dark.setColor(QPalette::HighlightedText, Qt::black);
  return dark;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments().mid(1);
  const QString layout = args.value(0, QStringLiteral("title"));
  if (args.contains(QStringLiteral("dark"))) QApplication::setPalette(DarkPalette());

  PrintedDialogs dialogs;
  vosk::Editor editor(vosk::MakeSystemInstallation(), dialogs);
  if (!editor.Start()) return 1;
  vosk::MainWindow& window = editor.window();
  QTimer::singleShot(800, &window, [&] {
    auto click = [&](const char* name) {
      window.findChild<QPushButton*>(QString::fromLatin1(name))->click();
    };
    if (layout == QStringLiteral("individual")) click("Command5");
    if (layout == QStringLiteral("server")) click("Command6");
    if (args.contains(QStringLiteral("hover"))) {
      auto* label = window.findChild<QLabel*>(QStringLiteral("Label19"));
      QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(label->mapToGlobal(QPoint(5, 5))),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(label, &move);
    }
  });
  return app.exec();
}
