// The editor: the editing session, the main window with its panels, the wiring of buttons
// and menu items to the panels, and the start-up sequence.
#pragma once

#include <QObject>
#include <memory>

#include "gamefolder/installation.h"

namespace vosk {

class Dialogs;
class DirectIpButtons;
class IndividualPanel;
class MainWindow;
class ServerPanel;
namespace session {
class Session;
}

class Editor : public QObject {
  Q_OBJECT

 public:
  // `dialogs` are the ones the user sees; the window shows each with itself hidden.
  Editor(std::unique_ptr<Installation> installation, Dialogs& dialogs, QObject* parent = nullptr);
  ~Editor() override;

  // Runs the start-up sequence. False when the game was not found: the user has been told
  // and the program should end.
  bool Start();

  // The main window, made on first use: start-up makes it once the notice is closed, as
  // nothing before needs it (the notice is shown with the window hidden anyway).
  MainWindow& window();
  session::Session& session() { return *session_; }

 private:
  // The window's dialogs once it exists; before, the ones the user sees (no window to hide).
  Dialogs& dialogs();
  // The panels and the menu's wiring.
  void BuildPanels();

  Dialogs& shownDialogs_;
  std::unique_ptr<session::Session> session_;
  std::unique_ptr<MainWindow> window_;
  ServerPanel* serverPanel_ = nullptr;
  IndividualPanel* individualPanel_ = nullptr;
  DirectIpButtons* directIpButtons_ = nullptr;
};

}  // namespace vosk
