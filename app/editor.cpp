#include "app/editor.h"

#include <QAction>
#include <QMenu>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "directip/direct_ip_buttons.h"
#include "directip/start_pages.h"
#include "gamefolder/file_error.h"
#include "players/player_panel.h"
#include "servercfg/server_panel.h"

namespace vosk {
namespace {

QAction* MenuItem(MainWindow& window, const char* name) {
  QAction* action = window.optionsMenu()->findChild<QAction*>(QString::fromLatin1(name));
  if (!action) {
    // The window's submenu owns its own actions.
    for (QMenu* menu : window.optionsMenu()->findChildren<QMenu*>()) {
      action = menu->findChild<QAction*>(QString::fromLatin1(name));
      if (action) break;
    }
  }
  return action;
}

}  // namespace

Editor::Editor(std::unique_ptr<Installation> installation, Dialogs& dialogs, QObject* parent)
    : QObject(parent), dialogs_(dialogs), window_(std::make_unique<MainWindow>(dialogs)) {
  state_.installation = std::move(installation);
  const Installation& game = *state_.installation;

  // The individual panel first: the server panel puts the crosshair list beside its controls.
  playerPanel_ = new players::PlayerPanel(window_->picture2(), game, state_.gameFolder,
                                          state_.playerLastRead, state_.server, dialogs, this);
  serverPanel_ = new servercfg::ServerPanel(window_->picture3(), window_->picture2(), game,
                                            state_.server, dialogs, this);
  directIpButtons_ = new directip::DirectIpButtons(window_.get(), game, dialogs, this);

  auto connectItem = [this](const char* name, auto* receiver, auto method) {
    if (QAction* action = MenuItem(*window_, name)) {
      connect(action, &QAction::triggered, receiver, method);
    }
  };
  connectItem("mgpass", serverPanel_, &servercfg::ServerPanel::ChangeGamePassword);
  connectItem("mspass", serverPanel_, &servercfg::ServerPanel::ChangeSquadPassword);
  connectItem("msave", playerPanel_, &players::PlayerPanel::namesave_Click);
  connectItem("mtrans", playerPanel_, &players::PlayerPanel::TransferSettings);
}

Editor::~Editor() = default;

bool Editor::Start() {
  const Installation& game = *state_.installation;

  // Without the game there is nothing to edit, and no file is made anywhere else.
  try {
    state_.gameFolder = RequireGameFolder(game);
  } catch (const Refusal& refusal) {
    dialogs_.ShowMessage(QString::fromLocal8Bit(refusal.what()));
    return false;
  }

  // Each later step reports its own failure once and start-up goes on where that is safe.
  Guarded(dialogs_, [&] { directip::FirstStartBackup(game, state_.gameFolder); });
  window_->CenterOnScreen();
  state_.server.config.configPath = state_.gameFolder + servercfg::kConfigFileName;
  Guarded(dialogs_, [&] { serverPanel_->Load(); });
  Guarded(dialogs_, [&] { servercfg::LoadConfigText(game, state_.server.config); });

  window_->SetHeightTwips(1695);
  window_->SetWidthTwips(2580);
  window_->CenterOnScreen();
  window_->hide();
  dialogs_.ShowMessage(StartupNotice());
  window_->show();
  playerPanel_->LoadPlayerSlot(1);
  window_->OpeningAnimation(true, 3500);
  return true;
}

}  // namespace vosk
