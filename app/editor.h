// The editor: the editing session, the main window with its panels, the wiring of buttons
// and menu items to the panels, and the start-up sequence.
#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <vector>

#include "app/single_instance.h"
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
  // Also false, with nothing shown, when the user's editor of the same installation runs
  // already: that one raises its window (or, for --choose, asks which game to open).
  bool Start();
  // After a false Start: true when it handed over to the running editor, which is no failure.
  bool handedOver() const { return handedOver_; }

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
  // True when --choose was handed to a running editor of the game this start would open
  // without asking.
  bool HandChoiceToRunningEditor() const;
  // What a later start asked for.
  void Requested(SingleInstance::Request request);
  void Raise();
  // The choice asked here: the same game raises this window, another opens its own.
  void ChooseAgain();

  Dialogs& shownDialogs_;
  // What Start chooses from, when no installation was given.
  std::optional<ExplicitOptions> options_;
  DiscoveryEnvironment environment_;
  std::unique_ptr<session::Session> session_;
  std::unique_ptr<MainWindow> window_;
  ServerPanel* serverPanel_ = nullptr;
  IndividualPanel* individualPanel_ = nullptr;
  DirectIpButtons* directIpButtons_ = nullptr;
  SingleInstance* instance_ = nullptr;
  bool handedOver_ = false;
  // The windows opened from this one by a choice made here.
  std::vector<std::unique_ptr<Editor>> others_;
};

}  // namespace vosk
