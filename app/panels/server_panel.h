// Picture3's server settings panel, the crosshair list on Picture2 and the two password
// shortcuts of the Options menu. Each command reads the controls into ShownSettings, calls
// one session operation and writes what it gives back into the controls.
#pragma once

#include <QObject>
#include <QString>
#include <array>

#include "servercfg/server_settings.h"
#include "session/session.h"

class QComboBox;
class QWidget;

namespace vosk {

class Dialogs;
class SaveLock;

class ServerPanel : public QObject {
  Q_OBJECT

 public:
  // Builds the controls on picture3, the crosshair list on picture2. `dialogs` are the
  // window's (each dialog shown with the window hidden).
  ServerPanel(QWidget* picture3, QWidget* picture2, session::Session& session, Dialogs& dialogs,
              QObject* parent = nullptr);

  // The controls show the session's last-read values (after start-up's load, or after
  // vosk.cfg was read again elsewhere).
  void ShowSession();
  // The crosshair colour list (Combo1), whose caption the individual panel draws.
  QComboBox* crosshairList() const;

 public slots:
  // Command8 "Save".
  void Save();
  // mgpass "Game Pass" and mspass "Squad Pass".
  void ChangeGamePassword();
  void ChangeSquadPassword();

 private:
  servercfg::ShownSettings ReadControls() const;
  void WriteControls(const servercfg::ShownSettings& shown);
  // The shown values as a save writes them: each empty box that has a default set to it.
  servercfg::ShownSettings AsSaved(servercfg::ShownSettings shown) const;
  void AskPassword(session::PasswordShortcut which, const QString& prompt);
  void SaveHoldingLock(const session::OutsideChangeQuestion& ask);

  session::Session& session_;
  Dialogs& dialogs_;
  SaveLock* saveLock_;  // each save holds the installation's lock
  std::array<QWidget*, servercfg::kSettingCount> controls_{};  // by row; null without one
  std::array<bool, servercfg::kSettingCount> keeping_{};       // a box with nothing read for it
};

}  // namespace vosk
