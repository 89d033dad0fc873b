// The editor: the editing session, the main window with its panels, the wiring of buttons
// and menu items to the panels, and the start-up sequence.
#pragma once

#include <QObject>
#include <memory>
#include <optional>

#include "gamefolder/discovery.h"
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
  // The game is chosen at Start from the command line's `options`, the remembered choice and
  // what discovery finds below `environment` (see install_choice.h). `dialogs` are the ones
  // the user sees; the window shows each with itself hidden.
  Editor(ExplicitOptions options, DiscoveryEnvironment environment, Dialogs& dialogs,
         QObject* parent = nullptr);
  // The game of `installation`, with nothing to choose.
  Editor(std::unique_ptr<Installation> installation, Dialogs& dialogs, QObject* parent = nullptr);
  ~Editor() override;

  // Runs the start-up sequence. False when the game was not found or not chosen: the user has
  // been told (or cancelled) and the program should end. Every save after it keeps the file's
  // earlier bytes in the user's state folder, so that voskedit-cli undo can put them back.
  bool Start();

  // The main window, made on first use: start-up makes it once the notice is closed, as
  // nothing before needs it (the notice is shown with the window hidden anyway).
  MainWindow& window();
  // The session on the game; made by Start when the game is chosen there.
  session::Session& session() { return *session_; }

 private:
  // The window's dialogs once it exists; before, the ones the user sees (no window to hide).
  Dialogs& dialogs();
  // The panels and the menu's wiring.
  void BuildPanels();

  Dialogs& shownDialogs_;
  // What Start chooses from, when no installation was given.
  std::optional<ExplicitOptions> options_;
  DiscoveryEnvironment environment_;
  std::unique_ptr<session::Session> session_;
  std::unique_ptr<MainWindow> window_;
  ServerPanel* serverPanel_ = nullptr;
  IndividualPanel* individualPanel_ = nullptr;
  DirectIpButtons* directIpButtons_ = nullptr;
};

}  // namespace vosk
