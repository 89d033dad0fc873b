#include <QApplication>

#include "app/editor.h"
#include "app/qt_dialogs.h"
#include "gamefolder/installation.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VOSK Editor"));
  QApplication::setApplicationVersion(QStringLiteral("3.0.0"));

  vosk::QtDialogs dialogs;
  vosk::Editor editor(vosk::MakeSystemInstallation(), dialogs);
  if (!editor.Start()) return 1;
  return QApplication::exec();
}
