// The floor that window_start.sh measures the editor's start against: a bare Qt Widgets
// program with one small frameless window and one message box holding the editor's notice
// under its title, so both lay out the same text. The window is made but kept hidden while
// the box is up, as the editor's window is during its notice, and shown once it is closed.
#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "app/startup.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
  window.setFixedSize(172, 113);

  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("VOSK Editor v.3 by kelzo"),
                  vosk::StartupNotice().replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                  QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
  window.show();
  return QApplication::exec();
}
