// Picture3's server settings panel, the crosshair list on Picture2 and the two password
// shortcuts of the Options menu. The controls are read into ShownSettings, the core does the
// work, and what it gives back is written into the controls.
#pragma once

#include <QObject>
#include <QString>
#include <array>

#include "servercfg/server_settings.h"

class QWidget;

namespace vosk {
class Dialogs;
}

namespace vosk::servercfg {

class ServerPanel : public QObject {
  Q_OBJECT

 public:
  ServerPanel(QWidget* picture3, QWidget* picture2, const vosk::Installation& installation,
              ServerState& state, vosk::Dialogs& dialogs, QObject* parent = nullptr);

 public slots:
  // LoadServerSettings into the controls. Failures pass to the caller (start-up).
  void Load();
  // Command8 "Save".
  void Save();
  // mgpass "Game Pass" and mspass "Squad Pass".
  void ChangeGamePassword();
  void ChangeSquadPassword();

 private:
  ShownSettings ReadControls() const;
  void WriteControls(const ShownSettings& shown);
  void AskPassword(std::size_t row, const QString& prompt);

  QWidget* picture3_;
  const vosk::Installation& installation_;
  ServerState& state_;
  vosk::Dialogs& dialogs_;
  std::array<QWidget*, kSettingCount> controls_{};  // by row; null for the edited passwords
};

}  // namespace vosk::servercfg
