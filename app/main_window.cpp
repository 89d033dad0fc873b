/*
 * Builds the borderless main window and keeps its widgets in step with a layout model measured in
 * twips. Button clicks run as guarded commands that change the model, after which ApplyLayout
 * copies it to the widgets and CenterOnScreen places the window. Hiding to the notification area
 * and coming back share the tray icon and the remembered position, and the way back waits until
 * the mouse buttons are up. The opening animation runs before the window is visible, and its
 * finished signal shows the window and makes it top-most.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFont>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "app/dialogs.h"
#include "app/layout_model.h"
#include "app/look.h"
#include "app/opening_animation.h"
#include "app/picture_panel.h"
#include "app/title_label.h"
#include "app/twips.h"
#include "app/window_hiding_dialogs.h"
#include "app/window_platform.h"

// Outside any namespace, as Qt's resource macro requires.
static void InitLookResources() {
  // Registers the pictures and icons explicitly, since a linker may drop the automatic
  // registration of resources that sit in a static library. It has to run before the first
  // ":/vosk/..." path is read.
  Q_INIT_RESOURCE(vosk_look);
}

namespace vosk {
namespace {

const QString kNoTrayMessage = QStringLiteral(
    "This desktop has no notification area, so the window stays open instead of hiding.");

// Qt tries the families in the order given and uses the first one it can match, so the later names
// serve systems without the earlier ones.
QFont ControlFont(double points) {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
  font.setPointSizeF(points);
  return font;
}

// The panel becomes the button's parent and thereby its owner, and `place` is in pixels relative
// to that panel. Callers that want another font or accessible name set it afterwards, over the
// values given here.
QPushButton* AddButton(QWidget* panel, const char* name, const QString& caption, const QRect& place,
                       const QString& tooltip = QString()) {
  auto* button = new QPushButton(caption, panel);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(place);
  button->setFont(ControlFont(8));
  // A one-character caption says little to a screen reader; the tooltip says what it does.
  button->setAccessibleName(tooltip.isEmpty() ? caption : tooltip);
  if (!tooltip.isEmpty()) button->setToolTip(tooltip);
  return button;
}

QIcon ProgramIcon() {
  QIcon icon;
  // Each size has its own picture, so the desktop can pick a near match for a title, tray or
  // switcher icon instead of scaling a single one.
  for (int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/vosk/icon/voskedit-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace

// The window's state. The raw pointers refer to widgets and actions that belong to the window
// through Qt's parent chain, so nothing here deletes them; they stay null until the build step
// that creates them has run.
struct MainWindow::Private {
  Private(Dialogs& shown, MainWindow* window) : dialogs(shown, window) {}

  WindowHidingDialogs dialogs;
  LayoutModel layout{kDesignedWidth, kDesignedHeight};
  PicturePanel* picture1 = nullptr;
  PicturePanel* picture2 = nullptr;
  PicturePanel* picture3 = nullptr;
  TitleLabel* label19 = nullptr;
  QPushButton* command5 = nullptr;  // Individual Settings
  QPushButton* command4 = nullptr;  // -
  QPushButton* command6 = nullptr;  // Game Server Settings
  QPushButton* command2 = nullptr;  // X
  QPushButton* command7 = nullptr;  // Direct IP
  QPushButton* command9 = nullptr;  // Restore Default
  QLineEdit* iptxt = nullptr;
  QPushButton* command1 = nullptr;  // Options
  QMenu* menu = nullptr;
  QAction* mchar = nullptr;
  QSystemTrayIcon* tray = nullptr;
  QTimer hoverTimer;
  QPixmap background;  // read when first drawn
  // Kept apart from `background` because a picture that fails to load leaves a null pixmap too;
  // without the flag every paint would try to load it again.
  bool backgroundRead = false;
  OpeningAnimator animator;
  // Written by AddTrayIcon just before hiding and read by RestoreFromTray.
  QPoint placeBeforeTray;
  std::function<bool()> trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  CharMapLauncher charMap = SystemCharMapLauncher();
};

// The order matters: the title controls need picture1 and the options button needs picture2,
// ConnectCommands uses the label, the buttons and the menu action, and ApplyLayout uses picture2
// and picture3. At the designed size of 8160 by 6870 twips both side panels start out shown, as
// the limits are 7790 and 6860.
MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::Tool),
      d_(std::make_unique<Private>(dialogs, this)) {
  SetUpWindow();
  BuildPanels();
  BuildTitlePanel();
  BuildOptionsMenu();
  ConnectCommands();
  ApplyLayout();
}

// The body runs while d_ is still whole, so the animation and the icon are shut down before the
// members they use are destroyed.
MainWindow::~MainWindow() {
  d_->animator.Stop();
  RemoveTrayIcon();
}

void MainWindow::SetUpWindow() {
  InitLookResources();
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString());
  setAccessibleName(kProgramTitle);
  setWindowIcon(ProgramIcon());
  // The panels' controls are laid out for the game's small 8-point dialog font.
  setFont(ControlFont(8));
  // A tool window would not end the program when closed; this one must.
  setAttribute(Qt::WA_QuitOnClose, true);
}

void MainWindow::BuildPanels() {
  d_->picture1 = new PicturePanel(QStringLiteral("Picture1"),
                                  QStringLiteral(":/vosk/images/picture1.png"), this);
  d_->picture1->setGeometry(TwipsToPixels(0, 0, kNarrowWidth, kShortHeight));
  d_->picture2 = new PicturePanel(QStringLiteral("Picture2"),
                                  QStringLiteral(":/vosk/images/picture2.png"), this);
  d_->picture2->setGeometry(TwipsToPixels(kNarrowWidth, 0, 5220, kShortHeight));
  d_->picture3 = new PicturePanel(QStringLiteral("Picture3"),
                                  QStringLiteral(":/vosk/images/picture3.png"), this);
  // The server panel starts at 1680 twips while the title panel reaches down to 1695, which is an
  // overlap of 15 twips or one pixel.
  d_->picture3->setGeometry(TwipsToPixels(0, 1680, kNarrowWidth, 5175));
  d_->picture3->raise();  // it overlaps the title panel's bottom row
}

void MainWindow::BuildTitlePanel() {
  QWidget* title = d_->picture1;
  d_->label19 = new TitleLabel(title);
  TitleLabel* label = d_->label19;
  label->setObjectName(QStringLiteral("Label19"));
  label->setText(kProgramTitle);
  label->setAccessibleName(kProgramTitle);
  label->setToolTip(QStringLiteral("Click Me!"));
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(TwipsToPixels(120, 120, 2295, 375));
  label->setFont(ControlFont(8));
  // The system's button face as text, where it reads on the black panel.
  QPalette look = label->palette();
  // Only the text colour is changed, on a copy of the label's palette, so its other colours remain
  // as inherited.
  look.setColor(QPalette::WindowText, ButtonFaceOnBlack(QApplication::palette()));
  label->setPalette(look);

  d_->command5 = AddButton(title, "Command5", QStringLiteral("Individual Settings"),
                           TwipsToPixels(120, 480, 1935, 255));
  d_->command4 = AddButton(title, "Command4", QStringLiteral("-"),
                           TwipsToPixels(2040, 480, 375, 255), QStringLiteral("Minimize"));
  // Replaces the 8-point font from AddButton, so that the single dash is large enough to see.
  d_->command4->setFont(ControlFont(13.5));
  d_->command6 = AddButton(title, "Command6", QStringLiteral("Game Server Settings"),
                           TwipsToPixels(120, 720, 1935, 255));
  d_->command2 = AddButton(title, "Command2", QStringLiteral("X"),
                           TwipsToPixels(2040, 720, 375, 255), QStringLiteral("Close Program"));
  d_->command7 = AddButton(title, "Command7", QStringLiteral("Direct IP"),
                           TwipsToPixels(120, 960, 975, 255), QStringLiteral("Enter IP her."));
  // AddButton took the tooltip as the accessible name; the caption is the better name here.
  d_->command7->setAccessibleName(QStringLiteral("Direct IP"));
  d_->command9 = AddButton(title, "Command9", QStringLiteral("Restore Default"),
                           TwipsToPixels(1080, 960, 1335, 255));
  d_->iptxt = new QLineEdit(QStringLiteral("Server IP here"), title);
  d_->iptxt->setObjectName(QStringLiteral("iptxt"));
  d_->iptxt->setAccessibleName(QStringLiteral("Server IP address"));
  d_->iptxt->setAlignment(Qt::AlignCenter);
  d_->iptxt->setGeometry(TwipsToPixels(120, 1200, 2295, 285));
  d_->iptxt->setFont(ControlFont(8));
}

void MainWindow::BuildOptionsMenu() {
  d_->command1 = AddButton(d_->picture2, "Command1", QStringLiteral("Options"),
                           TwipsToPixels(4080, 1320, 975, 290), QStringLiteral("Click me."));
  d_->command1->setAccessibleName(QStringLiteral("Options"));

  // Form2's menu. Owned by this window, so it keeps nothing alive after the window closes.
  QMenu* menu = d_->menu = new QMenu(QStringLiteral("menu"), this);
  menu->setObjectName(QStringLiteral("menu"));
  QMenu* mpass = menu->addMenu(QStringLiteral("Password Games"));
  mpass->setObjectName(QStringLiteral("mpass"));
  mpass->menuAction()->setObjectName(QStringLiteral("mpass"));
  mpass->addAction(QStringLiteral("Game Pass"))->setObjectName(QStringLiteral("mgpass"));
  mpass->addAction(QStringLiteral("Squad Pass"))->setObjectName(QStringLiteral("mspass"));
  menu->addSeparator()->setObjectName(QStringLiteral("sdfgsdf"));
  // The one menu action kept in a member, because ConnectCommands connects it. The others can be
  // found through optionsMenu() by their object names.
  d_->mchar = menu->addAction(QStringLiteral("Character Map"));
  d_->mchar->setObjectName(QStringLiteral("mchar"));
  menu->addSeparator()->setObjectName(QStringLiteral("mmmm"));
  menu->addAction(QStringLiteral("Save Changes"))->setObjectName(QStringLiteral("msave"));
  menu->addSeparator()->setObjectName(QStringLiteral("mm"));
  menu->addAction(QStringLiteral("Transfer Settings"))->setObjectName(QStringLiteral("mtrans"));
}

// Turns a member function into a slot that runs it through Guarded with the window's dialogs. The
// closure holds a plain `this`, so it must not be called after the window is gone; the connections
// below name the window as their context and end with it.
std::function<void()> MainWindow::Command(void (MainWindow::*method)()) {
  return [this, method] { Guarded(d_->dialogs, [this, method] { (this->*method)(); }); };
}

void MainWindow::ConnectCommands() {
  // Single shot, so the address gives way to the hovered title once, a full interval after the
  // last hover signal.
  d_->hoverTimer.setSingleShot(true);
  d_->hoverTimer.setInterval(1000);
  connect(&d_->hoverTimer, &QTimer::timeout, this, [this] { d_->label19->setText(kHoveredTitle); });
  connect(d_->label19, &TitleLabel::hovered, this, [this] {
    d_->label19->setText(kSponsorAddress);
    d_->hoverTimer.start();  // every move starts the second again
  });
  connect(d_->label19, &TitleLabel::clicked, this, [this] {
    Guarded(d_->dialogs, [this] {
      if (!QDesktopServices::openUrl(QUrl(kSponsorAddress))) {
        d_->dialogs.ShowMessage(
            QStringLiteral("Could not open ") + kSponsorAddress +
            QStringLiteral(": the desktop has no web browser to open it with."));
      }
    });
  });

  connect(d_->command5, &QPushButton::clicked, this, Command(&MainWindow::SwitchRuleA));
  connect(d_->command6, &QPushButton::clicked, this, Command(&MainWindow::SwitchRuleB));
  connect(d_->command4, &QPushButton::clicked, this, Command(&MainWindow::AddTrayIcon));
  // Written out because close() returns bool and so does not fit the void method pointer that
  // Command takes.
  connect(d_->command2, &QPushButton::clicked, this,
          [this] { Guarded(d_->dialogs, [this] { close(); }); });
  connect(d_->command1, &QPushButton::clicked, this, Command(&MainWindow::ShowOptionsMenu));
  connect(d_->mchar, &QAction::triggered, this, Command(&MainWindow::RunCharMap));
  // The window is shown first, since that is what surely gives it a native window for MakeTopMost
  // to pass the flag to.
  connect(&d_->animator, &OpeningAnimator::finished, this, [this] {
    show();
    MakeTopMost();
    raise();
  });
}

// Hands out the wrapper built around the constructor's dialogs, not those dialogs themselves, so
// callers get the hiding behaviour too.
Dialogs& MainWindow::dialogs() {
  return d_->dialogs;
}

QWidget* MainWindow::picture1() const {
  return d_->picture1;
}
QWidget* MainWindow::picture2() const {
  return d_->picture2;
}
QWidget* MainWindow::picture3() const {
  return d_->picture3;
}
QPushButton* MainWindow::directIpButton() const {
  return d_->command7;
}
QPushButton* MainWindow::restoreDefaultButton() const {
  return d_->command9;
}
QLineEdit* MainWindow::addressBox() const {
  return d_->iptxt;
}
QMenu* MainWindow::optionsMenu() const {
  return d_->menu;
}

int MainWindow::widthTwips() const {
  return d_->layout.width();
}
int MainWindow::heightTwips() const {
  return d_->layout.height();
}

void MainWindow::SetWidthTwips(int twips) {
  d_->layout.SetWidth(twips);
  ApplyLayout();
}

void MainWindow::SetHeightTwips(int twips) {
  d_->layout.SetHeight(twips);
  ApplyLayout();
}

// Copies the model to the widgets, and has to follow every change of the model. The position is
// read before the resize and set again after it, which keeps the top left corner in place. A fixed
// size also stops the user from resizing the window away from the model.
void MainWindow::ApplyLayout() {
  const QPoint place = pos();
  setFixedSize(TwipsToPixels(d_->layout.width()), TwipsToPixels(d_->layout.height()));
  move(place);
  d_->picture2->setVisible(d_->layout.showsIndividualPanel());
  d_->picture3->setVisible(d_->layout.showsServerPanel());
}

// On a screen 1920 pixels wide, a window of 7790 twips gets the offset (28800 - 7790) / 2 = 10505
// twips, about 700 pixels. The screen's own origin is added because on a desktop with several
// screens it need not be zero. With no screen at all the window stays where it is.
void MainWindow::CenterOnScreen() {
  QScreen* display = screen();
  if (display == nullptr) display = QGuiApplication::primaryScreen();
  if (display == nullptr) return;
  const QRect whole = display->geometry();
  const QRect free = display->availableGeometry();
  // Centred on the whole screen; moved only as far as needed to stay off the panels and on
  // the screen.
  move(KeptInside(whole.x() + CenteredOffsetPixels(whole.width(), d_->layout.width()), width(),
                  free.x(), free.width()),
       KeptInside(whole.y() + CenteredOffsetPixels(whole.height(), d_->layout.height()), height(),
                  free.y(), free.height()));
}

// The steps build on each other: the rule sets the new size, ApplyLayout gives it to the window,
// and CenterOnScreen then reads both the model and the window's pixel size. Centring earlier would
// use the old size.
void MainWindow::SwitchRuleA() {
  d_->layout.ApplyRuleA();
  ApplyLayout();
  CenterOnScreen();
}

void MainWindow::SwitchRuleB() {
  d_->layout.ApplyRuleB();
  ApplyLayout();
  CenterOnScreen();
}

// The place is measured from the window's corner, not from the button: 1650 twips down is 110
// pixels. popup() returns at once, and the chosen action arrives later through its triggered
// signal.
void MainWindow::ShowOptionsMenu() {
  d_->menu->popup(frameGeometry().topLeft() + QPoint(TwipsToPixels(5800), TwipsToPixels(1650)));
}

void MainWindow::RunCharMap() {
  // An empty string means success; any other result is the text to show.
  const QString failure = RunCharacterMap(d_->charMap);
  if (!failure.isEmpty()) d_->dialogs.ShowMessage(failure);
}

// overrideWindowFlags changes only what the widget records, so the native window is told
// separately. Before a native window exists only the record changes. The early return makes
// repeated calls harmless.
void MainWindow::MakeTopMost() {
  if (isTopMost()) return;
  // Told to the native window as it stands: setWindowFlags would unmap and map it again, and
  // a window manager that drops the window's states on the unmap may do so after the map.
  overrideWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  if (QWindow* handle = windowHandle())
    handle->setFlags(handle->flags() | Qt::WindowStaysOnTopHint);
}

bool MainWindow::isTopMost() const {
  return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Uses the window's current frame as the target, so size and position have to be settled before
// this call. The window itself appears through the finished handler in ConnectCommands.
void MainWindow::OpeningAnimation(bool centred, int steps) {
  const QColor fill = QApplication::palette().color(QPalette::Button);
  QScreen* display = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  d_->animator.Start(frameGeometry(), centred, steps, fill, display);
}

bool MainWindow::isAnimating() const {
  return d_->animator.running();
}

// The icon is created on first use and then reused, so its activated signal is connected just once
// however often the window is hidden. The window hides last, after the icon has been asked to
// show.
void MainWindow::AddTrayIcon() {
  if (!d_->trayAvailable()) {
    // Hidden with no icon there would be no way back.
    if (isMinimized()) showNormal();
    d_->dialogs.ShowMessage(kNoTrayMessage);
    return;
  }
  if (d_->tray == nullptr) {
    d_->tray = new QSystemTrayIcon(windowIcon(), this);
    d_->tray->setObjectName(QStringLiteral("trayIcon"));
    connect(d_->tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              // Left click, right click, or a double click's first click: back.
              if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context ||
                  reason == QSystemTrayIcon::DoubleClick) {
                RestoreOnButtonRelease();
              }
            });
  }
  d_->tray->setIcon(windowIcon());
  d_->tray->setToolTip(windowTitle());
  d_->tray->show();
  // Taken while the window is still shown, because a window manager may choose a new place when it
  // is mapped again.
  d_->placeBeforeTray = pos();
  hide();
}

// Polls every 20 milliseconds while any mouse button is down. Both timers have the window as their
// context, so a pending call is dropped if the window is destroyed.
void MainWindow::RestoreOnButtonRelease() {
  // Some platforms report the click on the press, and hiding the icon inside its own mouse
  // handler pulls the icon's widget away under Qt: wait, outside the handler, until every
  // button is up.
  QTimer::singleShot(0, this, [this] {
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
      QTimer::singleShot(20, this, [this] { RestoreOnButtonRelease(); });
      return;
    }
    RestoreFromTray();
  });
}

// Acts only while the icon is visible. A double click can queue more than one restore; the first
// hides the icon and the later ones return here without moving the window again.
void MainWindow::RestoreFromTray() {
  if (d_->tray == nullptr || !d_->tray->isVisible()) return;
  // A window sent to the tray by minimizing still carries that state, and show() alone would bring
  // it back minimized.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  move(d_->placeBeforeTray);
  show();
  RemoveTrayIcon();
}

// Hides the icon but keeps the object and its connection for the next AddTrayIcon, so trayIcon()
// stays non-null afterwards.
void MainWindow::RemoveTrayIcon() {
  if (d_->tray != nullptr) d_->tray->hide();
}

QSystemTrayIcon* MainWindow::trayIcon() const {
  return d_->tray;
}

// `check` must hold a callable: AddTrayIcon calls it without testing, and an empty std::function
// throws.
void MainWindow::SetTrayAvailabilityCheck(std::function<bool()> check) {
  d_->trayAvailable = std::move(check);
}

void MainWindow::SetCharMapLauncher(CharMapLauncher launcher) {
  d_->charMap = std::move(launcher);
}

int MainWindow::titleHoverDelay() const {
  return d_->hoverTimer.interval();
}

void MainWindow::SetTitleHoverDelay(int milliseconds) {
  d_->hoverTimer.setInterval(milliseconds);
}

// show() and hide() both pass through this override, so restoring from the tray and the end of the
// animation are covered as well. Hiding, or showing a window already visible, goes straight to the
// base class.
void MainWindow::setVisible(bool visible) {
  if (visible && !isVisible()) {
    KeepOutOfTaskBar(this);  // marked before it is mapped
    QWidget::setVisible(true);
    KeepOutOfTaskBar(this);  // and asked for once it is
    return;
  }
  QWidget::setVisible(visible);
}

// Stops whatever could act on the window after it closes: a running animation would otherwise go
// on to its finished handler, which shows the window again.
void MainWindow::closeEvent(QCloseEvent* event) {
  d_->hoverTimer.stop();
  d_->animator.Stop();
  d_->menu->close();
  RemoveTrayIcon();
  event->accept();
}

// The visibility test leaves out a window already hidden to the tray, which may still be marked as
// minimized.
void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible()) {
    // Minimized by the system (the window has no minimize box): to the notification area,
    // once the state change has been handled.
    QTimer::singleShot(0, this, [this] {
      // Tested again because the window may have been restored or hidden between the event and
      // this call.
      if (isMinimized() && isVisible()) Guarded(d_->dialogs, [this] { AddTrayIcon(); });
    });
  }
}

void MainWindow::paintEvent(QPaintEvent*) {
  if (!d_->backgroundRead) {
    d_->background = QPixmap(QStringLiteral(":/vosk/images/form1.png"));
    d_->backgroundRead = true;
  }
  QPainter painter(this);
  // Filled first so that no part is left unpainted where the picture is smaller than the window,
  // transparent or absent.
  painter.fillRect(rect(), palette().color(QPalette::Button));
  if (!d_->background.isNull()) painter.drawPixmap(0, 0, d_->background);
}

}  // namespace vosk
