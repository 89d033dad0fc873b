// The editor: one state value, the main window with its panels, the wiring of buttons and
// menu items to the subsystems, and the start-up sequence.
#pragma once

#include <QObject>
#include <memory>

#include "app/editor_state.h"

namespace vosk {

class Dialogs;
class MainWindow;
namespace servercfg {
class ServerPanel;
}
namespace players {
class PlayerPanel;
}
namespace directip {
class DirectIpButtons;
}

class Editor : public QObject {
  Q_OBJECT

 public:
  Editor(std::unique_ptr<Installation> installation, Dialogs& dialogs, QObject* parent = nullptr);
  ~Editor() override;

  // Runs the start-up sequence. False when the game was not found: the user has been told
  // and the program should end.
  bool Start();

  MainWindow& window() { return *window_; }
  EditorState& state() { return state_; }

 private:
  EditorState state_;
  Dialogs& dialogs_;
  std::unique_ptr<MainWindow> window_;
  servercfg::ServerPanel* serverPanel_ = nullptr;
  players::PlayerPanel* playerPanel_ = nullptr;
  directip::DirectIpButtons* directIpButtons_ = nullptr;
};

}  // namespace vosk
