#include "app/editor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QSystemTrayIcon>

#include "app/dialogs.h"
#include "app/install_choice.h"
#include "app/layout_model.h"
#include "app/main_window.h"
#include "app/panels/direct_ip_buttons.h"
#include "app/panels/individual_panel.h"
#include "app/panels/server_panel.h"
#include "app/startup.h"
#include "gamefolder/file_error.h"
#include "session/session.h"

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

Editor::Editor(ExplicitOptions options, DiscoveryEnvironment environment, Dialogs& dialogs,
               QObject* parent)
    : QObject(parent),
      shownDialogs_(dialogs),
      options_(std::move(options)),
      environment_(std::move(environment)),
      instance_(new SingleInstance(this)) {
  connect(instance_, &SingleInstance::requested, this, &Editor::Requested);
}

Editor::Editor(std::unique_ptr<Installation> installation, Dialogs& dialogs, QObject* parent)
    : QObject(parent),
      shownDialogs_(dialogs),
      session_(std::make_unique<session::Session>(std::move(installation))),
      instance_(new SingleInstance(this)) {
  connect(instance_, &SingleInstance::requested, this, &Editor::Requested);
}

Editor::~Editor() = default;

MainWindow& Editor::window() {
  if (!window_) window_ = std::make_unique<MainWindow>(shownDialogs_);
  return *window_;
}

Dialogs& Editor::dialogs() {
  return window_ ? window_->dialogs() : shownDialogs_;
}

void Editor::BuildPanels() {
  if (serverPanel_ != nullptr) return;
  Dialogs& dialogs = window().dialogs();
  serverPanel_ =
      new ServerPanel(window_->picture3(), window_->picture2(), *session_, dialogs, this);
  individualPanel_ = new IndividualPanel(window_->picture2(), *session_, dialogs, this);
  individualPanel_->colorCaption()->setBuddy(serverPanel_->crosshairList());
  directIpButtons_ = new DirectIpButtons(
      {window_->directIpButton(), window_->restoreDefaultButton(), window_->addressBox()},
      *session_, dialogs, this);
  connect(individualPanel_, &IndividualPanel::serverSettingsReloaded, serverPanel_,
          &ServerPanel::ShowSession);

  auto connectItem = [this](const char* name, auto* receiver, auto method) {
    if (QAction* action = MenuItem(*window_, name)) {
      connect(action, &QAction::triggered, receiver, method);
    }
  };
  connectItem("mgpass", serverPanel_, &ServerPanel::ChangeGamePassword);
  connectItem("mspass", serverPanel_, &ServerPanel::ChangeSquadPassword);
  connectItem("msave", individualPanel_, &IndividualPanel::namesave_Click);
  connectItem("mtrans", individualPanel_, &IndividualPanel::TransferSettings);

  // Ctrl+S saves what the layout shows: a shortcut works only while its panel is visible.
  auto* saveServer = new QShortcut(QKeySequence::Save, window_->picture3());
  connect(saveServer, &QShortcut::activated, serverPanel_, &ServerPanel::Save);
  auto* saveIndividual = new QShortcut(QKeySequence::Save, window_->picture2());
  connect(saveIndividual, &QShortcut::activated, individualPanel_,
          &IndividualPanel::namesave_Click);

  // Tab in reading order on the individual panel: the slots, the name, the macros, then the
  // rest.
  QWidget* picture2 = window_->picture2();
  QList<QWidget*> order;
  for (int n = 1; n <= 5; ++n)
    order << picture2->findChild<QWidget*>(QStringLiteral("Option%1").arg(n));
  order << picture2->findChild<QWidget*>(QStringLiteral("plyr"));
  for (int i = 1; i <= 10; ++i)
    order << picture2->findChild<QWidget*>(QStringLiteral("mac%1").arg(i));
  order << serverPanel_->crosshairList()
        << picture2->findChild<QWidget*>(QStringLiteral("Command1"));
  order.removeAll(nullptr);
  for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

bool Editor::Start() {
  // Without the game there is nothing to edit, and no file is made anywhere else. A code page
  // the editor does not know stops it here too, before any file is read.
  try {
    if (!session_) {
      if (options_->choose && HandChoiceToRunningEditor()) {
        handedOver_ = true;
        return false;
      }
      std::unique_ptr<Installation> installation =
          ChooseInstallation(*options_, environment_, dialogs());
      if (!installation) return false;
      session_ = std::make_unique<session::Session>(std::move(installation));
    }
    session_->Open();
  } catch (const Refusal& refusal) {
    dialogs().ShowMessage(QString::fromUtf8(refusal.what()));
    return false;
  }
  const std::string hostGameFolder = session_->installation().HostPath(session_->gameFolder());
  if (!instance_->Claim(InstanceServerName(hostGameFolder), SingleInstance::Request::kRaise)) {
    handedOver_ = true;
    return false;
  }
  session_->EnableHistory(session::DefaultStateFolder());

  // Each later step reports its own failure once and start-up goes on where that is safe.
  Guarded(dialogs(), [&] { session_->FirstStartBackup(); });
  Guarded(dialogs(), [&] { session_->LoadServerSettings(); });
  dialogs().ShowMessage(StartupNotice());

  // The window in the title layout, centred, its panels showing what was read.
  MainWindow& shown = window();
  shown.SetHeightTwips(kShortHeight);
  shown.SetWidthTwips(kNarrowWidth);
  shown.CenterOnScreen();
  BuildPanels();
  serverPanel_->ShowSession();
  shown.show();
  individualPanel_->LoadPlayerSlot(1);
  shown.OpeningAnimation(true, 3500);
  return true;
}

bool Editor::HandChoiceToRunningEditor() const {
  ExplicitOptions usual = *options_;
  usual.choose = false;
  try {
    const Choice choice = FindInstall(usual, environment_, /*interactive=*/false);
    if (choice.source == ChoiceSource::kNotFound || choice.source == ChoiceSource::kAsk) {
      return false;
    }
    const std::unique_ptr<Installation> installation = MakeInstallation(choice);
    const std::string hostGameFolder = installation->HostPath(RequireGameFolder(*installation));
    return SingleInstance::Send(InstanceServerName(hostGameFolder),
                                SingleInstance::Request::kChoose);
  } catch (const Refusal&) {  // no game there: this start finds out and says so
    return false;
  }
}

void Editor::Requested(SingleInstance::Request request) {
  // While a dialog is open the window stays as that dialog wants it, and the dialog comes up.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    modal->raise();
    modal->activateWindow();
    return;
  }
  if (request == SingleInstance::Request::kChoose) {
    ChooseAgain();
  } else {
    Raise();
  }
}

void Editor::Raise() {
  MainWindow& shown = window();
  if (shown.trayIcon() != nullptr && shown.trayIcon()->isVisible()) {
    shown.RestoreFromTray();
  } else if (shown.isMinimized()) {
    shown.showNormal();
  }
  shown.show();
  shown.raise();
  shown.activateWindow();
}

void Editor::ChooseAgain() {
  ExplicitOptions choose;
  choose.choose = true;
  std::unique_ptr<Installation> picked = ChooseInstallation(choose, environment_, dialogs());
  if (!picked) return;
  // Its start hands a raise back here when the pick is this editor's game.
  auto other = std::make_unique<Editor>(std::move(picked), shownDialogs_);
  other->environment_ = environment_;
  if (other->Start()) others_.push_back(std::move(other));
}

}  // namespace vosk
