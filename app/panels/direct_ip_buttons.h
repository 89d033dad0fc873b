// The title panel's "Direct IP" (Command7) and "Restore Default" (Command9) buttons, with the
// address box iptxt. The window makes the three controls and hands them over; each click
// calls one session operation.
#pragma once

#include <QObject>

class QLineEdit;
class QPushButton;

namespace vosk {

class Dialogs;
class SaveLock;
namespace session {
class Session;
}

// The controls the buttons work with.
struct DirectIpControls {
  QPushButton* directIp = nullptr;  // Command7
  QPushButton* restore = nullptr;   // Command9
  QLineEdit* address = nullptr;     // iptxt
};

class DirectIpButtons : public QObject {
  Q_OBJECT

 public:
  // `dialogs` are the window's (each dialog shown with the window hidden).
  DirectIpButtons(const DirectIpControls& controls, session::Session& session, Dialogs& dialogs,
                  QObject* parent = nullptr);

  // The click handlers, also callable directly.
  void DirectIp();
  void RestoreDefault();

 private:
  DirectIpControls controls_;
  session::Session& session_;
  Dialogs& dialogs_;
  SaveLock* saveLock_;  // each write holds the installation's lock
};

}  // namespace vosk
