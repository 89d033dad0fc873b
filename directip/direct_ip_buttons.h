// The title panel's "Direct IP" (Command7) and "Restore Default" (Command9) buttons, with the
// address box iptxt. The window creates the controls; this connects their clicks.
#pragma once

#include <QObject>

class QLineEdit;
class QPushButton;
class QWidget;

namespace vosk {
class Dialogs;
class Installation;
}  // namespace vosk

namespace vosk::directip {

class DirectIpButtons : public QObject {
  Q_OBJECT

 public:
  // Finds Command7, Command9 and iptxt among mainWindow's children by object name.
  DirectIpButtons(QWidget* mainWindow, const vosk::Installation& installation,
                  vosk::Dialogs& dialogs, QObject* parent = nullptr);

  // The click handlers, also callable directly.
  void DirectIp();
  void RestoreDefault();

 private:
  QWidget* mainWindow_;
  const vosk::Installation& installation_;
  vosk::Dialogs& dialogs_;
  QLineEdit* iptxt_ = nullptr;
};

}  // namespace vosk::directip
