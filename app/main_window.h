// Form1: the borderless main window with its three picture panels, the title panel's
// controls, the layouts, the notification-area icon, the opening animation and Form2's
// Options popup menu.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/char_map.h"

class QLineEdit;
class QMenu;
class QPushButton;
class QSystemTrayIcon;

namespace vosk {

class Dialogs;

// The sponsor's web site: shown by the title label while hovered, opened by a click on it.
inline const QString kSponsorAddress = QStringLiteral("http://example.org/marsh");
// The title label's caption once it has been hovered.
inline const QString kHoveredTitle = QStringLiteral("VOSKEdit v.3 by kelzo");

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // `dialogs` are the ones the user sees; the window shows them through dialogs().
  explicit MainWindow(Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The dialogs every command of the window opens: each shown with this window hidden.
  Dialogs& dialogs();

  // The panels, by their control names; the editor's panels put their controls on them.
  QWidget* picture1() const;
  QWidget* picture2() const;
  QWidget* picture3() const;
  // The title panel's controls of "Direct IP": Command7, Command9 and iptxt.
  QPushButton* directIpButton() const;
  QPushButton* restoreDefaultButton() const;
  QLineEdit* addressBox() const;
  // Form2's `menu`; its actions carry the item names (mgpass, mspass, mchar, msave, mtrans).
  QMenu* optionsMenu() const;

  // Size in twips as last set (the layout rules compare these values exactly).
  int widthTwips() const;
  int heightTwips() const;
  void SetWidthTwips(int twips);   // top left corner stays
  void SetHeightTwips(int twips);  // top left corner stays
  void CenterOnScreen();
  // The growing rectangle from the window's centre (or top left corner), then the window
  // shown and made top-most.
  void OpeningAnimation(bool centred, int steps);
  void MakeTopMost();

  // Hides the window to an icon in the notification area; where the desktop has none, the
  // window stays and the user is told why. RemoveTrayIcon is harmless without an icon.
  void AddTrayIcon();
  void RemoveTrayIcon();
  // The icon's click: the window back in its layout and place, the icon gone.
  void RestoreFromTray();
  // RestoreFromTray once the click's button is released, outside the icon's own handler.
  void RestoreOnButtonRelease();

  // The switching rules of "Individual Settings" (A) and "Game Server Settings" (B), each
  // followed by CenterOnScreen.
  void SwitchRuleA();
  void SwitchRuleB();
  // The Options popup menu at its place relative to the window.
  void ShowOptionsMenu();
  void RunCharMap();

  bool isTopMost() const;
  bool isAnimating() const;
  // The notification-area icon, null before the first AddTrayIcon (hidden once removed).
  QSystemTrayIcon* trayIcon() const;

  // Seams for tests and odd desktops: whether a notification area exists, how the character
  // map is found and started, how long the title label shows the address after a move.
  void SetTrayAvailabilityCheck(std::function<bool()> check);
  void SetCharMapLauncher(CharMapLauncher launcher);
  void SetTitleHoverDelay(int milliseconds);
  int titleHoverDelay() const;

 public:
  // Every show keeps the window out of the task bar.
  void setVisible(bool visible) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Private;

  // The construction, step by step.
  void SetUpWindow();
  void BuildPanels();
  void BuildTitlePanel();
  void BuildOptionsMenu();
  void ConnectCommands();

  void ApplyLayout();
  // Runs a command of the window inside the one error boundary.
  std::function<void()> Command(void (MainWindow::*method)());

  std::unique_ptr<Private> d_;
};

}  // namespace vosk
